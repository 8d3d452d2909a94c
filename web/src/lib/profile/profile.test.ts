import { describe, expect, it } from "vitest";
import { deferred } from "../testing/deferred";
import type { Profile } from "../shapes/account";
import { emptyDrawing, type SignatureDrawing } from "../signature/signature";
import { profileFixture } from "../testing/fixtures";
import { initialOnboarding, OnboardingFlow, type SignatureInput } from "./onboarding";
import { canSaveOnboarding, crmDigits, isFullName, type OnboardingForm } from "./profile-form";
import { initialSettings, SettingsFlow, type ProfileInput } from "./settings";

const profile = (user: Record<string, unknown> = {}) => profileFixture(user) as unknown as Profile;
const SIGNED: SignatureDrawing = { strokes: [[{ x: 10, y: 10 }, { x: 60, y: 40 }]] };


describe("crmDigits", () => {
  it.each([
    ["12a34", "1234"],
    ["12345678", "1234567"],
    ["", ""],
  ])("%j keeps %j", (text, crm) => {
    expect(crmDigits(text)).toBe(crm);
  });
});

describe("isFullName", () => {
  it.each([
    ["Ana Lu", true],
    ["  Ana   Lu  ", true],
    ["Ana L", true],
    ["Al Bo", true],
    ["A Bo", false], // two words, four characters
    ["Helena", false], // one word
    ["a".repeat(60) + " " + "b".repeat(59), true],
    ["a".repeat(60) + " " + "b".repeat(60), false], // 121 characters
  ])("%j → %s", (name, ok) => {
    expect(isFullName(name)).toBe(ok);
  });
});

describe("canSaveOnboarding", () => {
  const form = (patch: Partial<OnboardingForm>): OnboardingForm => ({
    fullName: "Helena Prado",
    crm: "123456",
    crmUf: "SP",
    drawing: SIGNED,
    saving: false,
    loadingSignature: false,
    ...patch,
  });
  it.each([
    ["all fields and a signature", {}, true],
    ["one-word name", { fullName: "Helena" }, false],
    ["CRM of 8 digits", { crm: "12345678" }, false],
    ["CRM with a letter", { crm: "12a" }, false],
    ["empty CRM", { crm: "" }, false],
    ["no state", { crmUf: "" }, false],
    ["state in lower case", { crmUf: "sp" }, false],
    ["empty drawing", { drawing: emptyDrawing() }, false],
    ["a scribble under 20 units", { drawing: { strokes: [[{ x: 0, y: 0 }, { x: 10, y: 0 }]] } }, false],
    ["while saving", { saving: true }, false],
    ["while the signature loads", { loadingSignature: true }, false],
  ])("%s → %s", (_case, patch, ok) => {
    expect(canSaveOnboarding(form(patch))).toBe(ok);
  });
});

function onboarding(editing: boolean, user: Record<string, unknown> = {}) {
  const state = initialOnboarding(profile(user), editing);
  const saved: Profile[] = [];
  const sent: SignatureInput[] = [];
  let backs = 0;
  let signature: () => Promise<SignatureDrawing | null> = async () => SIGNED;
  let reply: () => Promise<Profile> = async () => profile();
  const flow = new OnboardingFlow(state, {
    editing,
    getSignature: () => signature(),
    saveSignature: (input) => {
      sent.push(input);
      return reply();
    },
    onsaved: (p) => saved.push(p),
    onback: () => (backs += 1),
  });
  return {
    state,
    flow,
    saved,
    sent,
    backs: () => backs,
    signatureWith: (fn: typeof signature) => (signature = fn),
    replyWith: (fn: typeof reply) => (reply = fn),
  };
}

describe("the onboarding form", () => {
  it("starts from the profile's texts, with an empty drawing even when a signature exists", () => {
    const t = onboarding(false, { full_name: null, crm: "77", crm_uf: null });
    expect(t.state).toMatchObject({ fullName: "", crm: "77", crmUf: "", drawing: { strokes: [] }, loadingSignature: false });
  });

  it("saves the trimmed name with CRM, state and a plain copy of the drawing, and stays in onboarding mode", async () => {
    const t = onboarding(false, { full_name: "  Helena Prado " });
    t.state.drawing = SIGNED;
    await t.flow.save();
    expect(t.sent).toEqual([{ full_name: "Helena Prado", crm: "123456", crm_uf: "SP", drawing: SIGNED }]);
    expect(t.sent[0].drawing).not.toBe(SIGNED);
    expect(t.saved).toHaveLength(1);
    expect(t.backs()).toBe(0);
    expect(t.state.saving).toBe(false);
  });

  it("sends nothing while the form cannot be saved", async () => {
    const t = onboarding(false);
    await t.flow.save();
    expect(t.sent).toEqual([]);
  });

  it("in editing mode loads the stored drawing, saves, then returns", async () => {
    const t = onboarding(true);
    expect(t.state.loadingSignature).toBe(true);
    await t.flow.load();
    expect(t.state).toMatchObject({ drawing: SIGNED, loadingSignature: false });
    await t.flow.save();
    expect(t.saved).toHaveLength(1);
    expect(t.backs()).toBe(1);
  });

  it("gives an empty area for a physician without a signature, and a failed load shows its message", async () => {
    const none = onboarding(true);
    none.signatureWith(async () => null);
    await none.flow.load();
    expect(none.state.drawing).toEqual({ strokes: [] });
    const failed = onboarding(true);
    failed.signatureWith(async () => {
      throw { code: "network_error", message: "Sem rede." };
    });
    await failed.flow.load();
    expect(failed.state).toMatchObject({ drawing: { strokes: [] }, loadingSignature: false, error: "Sem rede." });
  });

  it("keeps form and drawing on a failed save and shows the message", async () => {
    const t = onboarding(true);
    await t.flow.load();
    t.replyWith(async () => {
      throw { code: "network_error", message: "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente." };
    });
    await t.flow.save();
    expect(t.state).toMatchObject({
      drawing: SIGNED,
      fullName: "Helena Prado",
      saving: false,
      error: "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente.",
    });
    expect(t.backs()).toBe(0);
  });

  it("changes nothing when replies arrive after it is gone", async () => {
    const t = onboarding(true);
    const load = deferred<SignatureDrawing | null>();
    t.signatureWith(() => load.promise);
    const loading = t.flow.load();
    t.flow.dispose();
    load.resolve(SIGNED);
    await loading;
    expect(t.state).toMatchObject({ drawing: { strokes: [] }, loadingSignature: true });

    const s = onboarding(false);
    s.state.drawing = SIGNED;
    const save = deferred<Profile>();
    s.replyWith(() => save.promise);
    const saving = s.flow.save();
    s.flow.dispose();
    save.resolve(profile());
    await saving;
    expect(s.saved).toEqual([]);
  });
});

function settings(user: Record<string, unknown> = {}) {
  const state = initialSettings(profile(user));
  const updates: ProfileInput[] = [];
  const updated: Profile[] = [];
  let deleted = 0;
  let reply: () => Promise<Profile> = async () => profile();
  let deletion: () => Promise<void> = async () => {};
  const flow = new SettingsFlow(state, {
    updateProfile: (input) => {
      updates.push(input);
      return reply();
    },
    deleteAccount: () => deletion(),
    onupdated: (p) => updated.push(p),
    ondeleted: () => (deleted += 1),
  });
  return {
    state,
    flow,
    updates,
    updated,
    deleted: () => deleted,
    replyWith: (fn: typeof reply) => (reply = fn),
    deleteWith: (fn: typeof deletion) => (deletion = fn),
  };
}

describe("the profile screen", () => {
  it("sends the five texts exactly as typed, empty ones as empty texts", async () => {
    const t = settings({ rqe: null, specialty: null });
    expect(t.state).toMatchObject({ fullName: "Helena Prado", crm: "123456", crmUf: "SP", rqe: "", specialty: "" });
    t.state.fullName = "  Helena  Prado ";
    t.state.crm = "12A";
    await t.flow.save();
    expect(t.updates).toEqual([{ fullName: "  Helena  Prado ", crm: "12A", crmUf: "SP", rqe: "", specialty: "" }]);
    expect(t.updated).toHaveLength(1);
    expect(t.state.saving).toBe(false);
  });

  it("shows a failed save's message and keeps the typed values", async () => {
    const t = settings();
    t.state.specialty = "Obstetrícia";
    t.replyWith(async () => {
      throw { code: "invalid_request", message: "Dados inválidos." };
    });
    await t.flow.save();
    expect(t.state).toMatchObject({ error: "Dados inválidos.", specialty: "Obstetrícia", saving: false });
  });

  it("takes name, CRM and state from a profile saved by the signature editor", () => {
    const t = settings();
    t.state.rqe = "999";
    t.flow.signatureSaved(profile({ full_name: "Helena P. Prado", crm: "42", crm_uf: "RJ" }));
    expect(t.state).toMatchObject({ fullName: "Helena P. Prado", crm: "42", crmUf: "RJ", rqe: "999" });
    expect(t.updated).toHaveLength(1);
  });

  it("deletes the account: the dialog cannot be closed while deleting, then closes and hands over", async () => {
    const t = settings();
    const pending = deferred<void>();
    t.deleteWith(() => pending.promise);
    t.flow.askDeletion();
    const deleting = t.flow.deleteAccount();
    expect(t.state).toMatchObject({ deleting: true, confirmingDeletion: true });
    t.flow.closeDeletion();
    expect(t.state.confirmingDeletion).toBe(true);
    await t.flow.save();
    await t.flow.deleteAccount();
    expect(t.updates).toEqual([]);
    pending.resolve();
    await deleting;
    expect(t.state).toMatchObject({ deleting: false, confirmingDeletion: false, error: null });
    expect(t.deleted()).toBe(1);
  });

  it.each([
    ["a save", (t: ReturnType<typeof settings>) => t.flow.save(), (t: ReturnType<typeof settings>) => t.updated.map((p) => p.user.full_name), ["Helena P. Prado"]],
    ["a deletion", (t: ReturnType<typeof settings>) => t.flow.deleteAccount(), (t: ReturnType<typeof settings>) => t.deleted(), 1],
  ])("%s answered after the screen has gone still reaches the page", async (_, act, delivered, expected) => {
    const t = settings();
    const saved = deferred<Profile>();
    const deletion = deferred<void>();
    t.replyWith(() => saved.promise);
    t.deleteWith(() => deletion.promise);
    const running = act(t);
    t.flow.dispose();
    saved.resolve(profile({ full_name: "Helena P. Prado" }));
    deletion.resolve();
    await running;
    expect(delivered(t)).toEqual(expected);
  });

  it("shows a failed deletion's message above the form and closes the dialog", async () => {
    const t = settings();
    t.deleteWith(async () => {
      throw { code: "emission_conflict", message: "Há um laudo em emissão.", status: 409 };
    });
    t.flow.askDeletion();
    await t.flow.deleteAccount();
    expect(t.state).toMatchObject({ deleting: false, confirmingDeletion: false, error: "Há um laudo em emissão." });
    expect(t.deleted()).toBe(0);
    t.flow.askDeletion();
    t.flow.closeDeletion();
    expect(t.state.confirmingDeletion).toBe(false);
  });
});
