import { describe, expect, it } from "vitest";
import { deferred, settle, type Deferred } from "../testing/deferred";
import { profileFixture } from "../testing/fixtures";
import type { Clinic, ClinicLogo, Profile } from "../shapes/account";
import { ClinicOrder, clinicAnswersOn } from "./answers";
import { ClinicsScreen, clinicInput, clinicForm, filterClinics, optionalFieldsOf, RETENTION_YEARS, type ClinicsDeps } from "./clinics.svelte";

const BASE = profileFixture().clinic as Clinic;
const clinic = (id: string, over: Partial<Clinic> = {}): Clinic => ({ ...BASE, id, is_active: false, ...over });
const A = clinic("5b0f6a4e-3c2d-4e1f-9a8b-7c6d5e4f3a21", { is_active: true, name: "Clínica Santana", whatsapp: "(11) 99887-6655" });
const B = clinic("6c1a7b5f-4d3e-4f2a-8b9c-8d7e6f5a4b32", { name: "Centro Imagem", has_logo: true });
const LOGO: ClinicLogo = {
  id: "7d2b8c6a-5e4f-4a3b-9c0d-9e8f7a6b5c43",
  fileName: "logo.png",
  outputBytes: 68,
  width: 1,
  height: 1,
  previewDataUrl: "data:image/png;base64,iVBORw0KGgo=",
};

type Pending = Record<string, Deferred<unknown>[]>;

/**
 * A screen over a profile the test holds, whose every command waits for the
 * test to answer it. The profile takes a list only when no later one was
 * asked, as the page's does.
 */
function harness(clinics: Clinic[] = [A, B]) {
  let profile = { ...profileFixture(), clinic: clinics.find((c) => c.is_active) ?? clinics[0], clinics } as unknown as Profile;
  const pending: Pending = {};
  const sent: string[] = [];
  const call =
    (name: string) =>
    (...args: unknown[]) => {
      sent.push([name, ...args.map((a) => JSON.stringify(a))].join(" "));
      const reply = deferred<unknown>();
      (pending[name] ??= []).push(reply);
      return reply.promise as never;
    };
  const deps: ClinicsDeps = {
    profile: () => profile,
    ...clinicAnswersOn(
      new ClinicOrder(),
      () => profile,
      (next) => (profile = next),
    ),
    listClinics: call("list_clinics"),
    createClinic: call("create_clinic"),
    activateClinic: call("activate_clinic"),
    archiveClinic: call("archive_clinic"),
    updateClinicById: call("update_clinic_by_id"),
    pickClinicLogo: call("pick_clinic_logo"),
    uploadClinicLogo: call("upload_clinic_logo"),
    getClinicLogo: call("get_clinic_logo"),
    deleteClinicLogo: call("delete_clinic_logo"),
  };
  const screen = new ClinicsScreen(deps);
  const answer = async (name: string, value: unknown) => {
    pending[name].shift()!.resolve(value);
    await settle();
  };
  const refuse = async (name: string, message: string) => {
    pending[name].shift()!.reject({ code: "service_error", message });
    await settle();
  };
  const setProfile = (next: Profile) => (profile = next);
  return { screen, sent, answer, refuse, profile: () => profile, setProfile };
}

describe("clinic rules", () => {
  it.each([
    ["only the required fields", {}, []],
    ["a phone of blanks", { phone: "  " }, []],
    ["everything", { phone: "1133334444", cnpj: "11.222.333/0001-81", email: "a@b.co", website: "x.br", report_retention_years: 25 }, ["phone", "cnpj", "email", "website", "retention"]],
    ["a CNPJ and a retention of 100", { cnpj: " 1 ", report_retention_years: 100 }, ["cnpj", "retention"]],
  ])("optional fields shown for %s", (_, over, keys) => {
    expect(optionalFieldsOf(clinic("x", { phone: "", ...over }))).toEqual(keys);
  });

  it.each([
    ["ana", ["Clínica Santana"]],
    ["SANTANA", ["Clínica Santana"]],
    ["9988", ["Clínica Santana"]],
    ["   ", ["Clínica Santana", "Centro Imagem"]],
    [" imagem ", ["Centro Imagem"]],
    ["sul", []],
  ])("the search %j keeps %j", (text, names) => {
    expect(filterClinics([A, B], text).map((c) => c.name)).toEqual(names);
  });

  it("offers 81 retention periods and sends the form's texts in the service's order, nulls as empty texts", () => {
    expect([RETENTION_YEARS.length, RETENTION_YEARS[0], RETENTION_YEARS.at(-1)]).toEqual([81, 20, 100]);
    const input = clinicInput(clinicForm(clinic("x", { label: "Matriz", cnpj: null, report_retention_years: 30 })));
    expect(Object.keys(input)).toEqual(["label", "name", "address", "phone", "whatsapp", "email", "website", "cnpj", "reportRetentionYears"]);
    expect(input).toMatchObject({ label: "Matriz", whatsapp: "", cnpj: "", reportRetentionYears: 30 });
  });
});

describe("the clinics screen", () => {
  it("resets the form from each list, fetches each clinic's logo once, and ignores a failed fetch", async () => {
    const { screen, sent, answer, refuse, profile } = harness();
    screen.form.name = "typed";
    screen.showOptionalField("email");
    void screen.enter();
    const b = { ...B, is_active: true, phone: "1130302020" };
    await answer("list_clinics", [{ ...A, is_active: false }, b]);
    expect([profile().clinic.id, screen.form.name, screen.visibleOptionalFields]).toEqual([B.id, "Centro Imagem", ["phone"]]);
    await refuse("get_clinic_logo", "Sem logo.");
    expect(screen.logoCache).toEqual({});

    void screen.activateClinic(A.id);
    await answer("activate_clinic", [A, { ...b, is_active: false }]);
    await answer("get_clinic_logo", "data:image/png;base64,AA==");
    void screen.enter();
    await answer("list_clinics", [A, b]);
    expect(sent.filter((s) => s.startsWith("get_clinic_logo"))).toEqual([`get_clinic_logo "${B.id}"`, `get_clinic_logo "${B.id}"`]);
    expect(screen.logoCache).toEqual({ [B.id]: "data:image/png;base64,AA==" });
    expect(screen.errorMessage).toBeNull();
  });

  it("sends nothing for the active clinic's row, and shows an activation's failure after a create", async () => {
    const { screen, sent, answer, refuse, profile } = harness();
    await screen.activateClinic(A.id);
    expect(sent).toEqual([]);
    const adding = screen.addClinic();
    expect(screen.busy).toBe(true);
    await answer("create_clinic", clinic("8e3c9d7b-6f5a-4b4c-8d1e-0f9a8b7c6d54", { name: "" }));
    await refuse("activate_clinic", "Não foi possível ativar.");
    await adding;
    expect([screen.busy, screen.errorMessage, profile().clinics.length]).toEqual([false, "Não foi possível ativar.", 2]);
  });

  it("locks the list while a save runs, and replaces only the clinic that was saved", async () => {
    const { screen, sent, answer, profile, setProfile } = harness();
    screen.form.name = "Clínica Santana II";
    const saving = screen.saveClinic();
    expect(screen.listLocked).toBe(true);
    await screen.activateClinic(B.id);
    await screen.addClinic();
    await screen.archiveClinic(B.id);
    expect(sent).toEqual([`update_clinic_by_id "${A.id}" ${JSON.stringify(clinicInput(clinicForm({ ...A, name: "Clínica Santana II" })))}`]);

    // The app root's profile moved on to another clinic while the save ran.
    setProfile({ ...profile(), clinic: B });
    await answer("update_clinic_by_id", { ...A, name: "Clínica Santana II" });
    await saving;
    expect([profile().clinic.id, profile().clinics.map((c) => c.name)]).toEqual([B.id, ["Clínica Santana II", "Centro Imagem"]]);
    expect(screen.form.name).toBe("Clínica Santana II");
  });

  it("keeps save off while the name or WhatsApp is blank or a list action runs", () => {
    const { screen } = harness();
    expect(screen.canSave).toBe(true);
    screen.form.whatsapp = "  ";
    expect(screen.canSave).toBe(false);
    screen.form.whatsapp = "(11) 3333-4444";
    screen.form.name = " ";
    expect(screen.canSave).toBe(false);
    screen.form.name = "x";
    void screen.archiveClinic(B.id);
    expect(screen.canSave).toBe(false);
  });

  it("opens one logo dialog at a time; a cancel changes nothing", async () => {
    const { screen, sent, answer } = harness();
    void screen.pickAndUploadLogo();
    void screen.pickAndUploadLogo();
    expect(sent).toEqual(["pick_clinic_logo"]);
    expect(screen.listLocked).toBe(true);
    await answer("pick_clinic_logo", null);
    expect([screen.pendingLogo, screen.errorMessage, screen.listLocked, screen.logoBusy]).toEqual([null, null, false, false]);
  });

  it("keeps a logo whose upload failed in the preview, and caches it once an upload succeeds", async () => {
    const { screen, answer, refuse, profile } = harness();
    void screen.pickAndUploadLogo();
    await answer("pick_clinic_logo", LOGO);
    expect([screen.pendingLogo, screen.logoBusy]).toEqual([LOGO, true]);
    await refuse("upload_clinic_logo", "Falha no envio.");
    expect([screen.pendingLogo, screen.logoBusy, screen.errorMessage]).toEqual([LOGO, false, "Falha no envio."]);

    void screen.pickAndUploadLogo();
    expect(screen.errorMessage).toBeNull();
    await answer("pick_clinic_logo", LOGO);
    await answer("upload_clinic_logo", { ...A, has_logo: true });
    expect([screen.pendingLogo, screen.logoCache[A.id], profile().clinic.has_logo]).toEqual([null, LOGO.previewDataUrl, true]);

    void screen.removeLogo();
    await answer("delete_clinic_logo", { ...A, has_logo: false });
    expect([screen.logoCache[A.id], profile().clinic.has_logo]).toEqual([undefined, false]);
  });

  const NEW = clinic("8e3c9d7b-6f5a-4b4c-8d1e-0f9a8b7c6d54", { name: "" });
  type Answers = readonly (readonly [string, unknown])[];
  it.each([
    ["the first list", (screen: ClinicsScreen) => screen.enter(), [], [["list_clinics", [A, B, NEW]]], [A.id, "Clínica Santana", false, [A.id, B.id, NEW.id]]],
    ["an added clinic", (screen: ClinicsScreen) => screen.addClinic(), [], [["create_clinic", NEW], ["activate_clinic", [{ ...A, is_active: false }, B, { ...NEW, is_active: true }]]], [NEW.id, "", false, [A.id, B.id, NEW.id]]],
    ["a save", (screen: ClinicsScreen) => screen.saveClinic(), [], [["update_clinic_by_id", { ...A, name: "Clínica Santana II" }]], [A.id, "Clínica Santana II", false, [A.id, B.id]]],
    // The file dialog is answered while the screen is there; the upload after it has gone.
    ["a logo", (screen: ClinicsScreen) => screen.pickAndUploadLogo(), [["pick_clinic_logo", LOGO]], [["upload_clinic_logo", { ...A, has_logo: true }]], [A.id, "Clínica Santana", true, [A.id, B.id]]],
  ] as const)("%s answered after the screen has gone still reaches the page, and nothing more is fetched", async (_, act, before: Answers, after: Answers, expected) => {
    const { screen, sent, answer, profile } = harness();
    const acting = act(screen);
    for (const [name, value] of before) await answer(name, value);
    screen.dispose();
    for (const [name, value] of after) await answer(name, value);
    await acting;
    const p = profile();
    expect([p.clinic.id, p.clinic.name, p.clinic.has_logo, p.clinics.map((c) => c.id)]).toEqual(expected);
    expect(sent.filter((s) => s.startsWith("get_clinic_logo"))).toEqual([]);
  });

  it("a list answered after a newer one was asked changes neither the profile nor the form", async () => {
    const { screen, answer, profile } = harness();
    void screen.enter();
    const adding = screen.addClinic();
    await answer("create_clinic", NEW);
    await answer("activate_clinic", [{ ...A, is_active: false }, B, { ...NEW, is_active: true, name: "Clínica Nova" }]);
    await adding;
    await answer("list_clinics", [A, B]);
    expect([profile().clinic.id, profile().clinics.map((c) => c.id), screen.form.name]).toEqual([NEW.id, [A.id, B.id, NEW.id], "Clínica Nova"]);
  });

  it("shows a refused pick's message and leaves the preview as it was", async () => {
    const { screen, refuse } = harness();
    void screen.pickAndUploadLogo();
    await refuse("pick_clinic_logo", "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança.");
    expect([screen.pendingLogo, screen.errorMessage]).toEqual([null, "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança."]);
  });
});
