// The app root's transitions, driven through the real command client against
// a stand-in native handler, so `unauthorized` reaches the root the way it
// does in the page.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ClinicsScreen } from "../clinics/clinics.svelte";
import * as commands from "../commands/commands";
import { placeholderPatient } from "../review/draft";
import type { Profile } from "../shapes/account";
import { deferred, type Deferred } from "../testing/deferred";
import { installFakeBridge, removeFakeBridge, type PostedCall } from "../testing/fake-bridge";
import { historyEntryFixture, profileFixture } from "../testing/fixtures";
import { MARIA, stagedFile, testSchema } from "../testing/review-fixtures";
import type { HistoryEntry } from "../shapes/issued-reports";
import { AppRootState, commandAppRootServices, KIND_CHANGED } from "./app-root.svelte";

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };
type Answer = Reply | Promise<Reply> | ((call: PostedCall) => Reply | Promise<Reply>);

const ok = (value: unknown): Reply => ({ ok: true, value });
const fail = (code: string, message = `falhou: ${code}`): Reply => ({ ok: false, error: { code, message } });

const SESSION = {
  user: { id: "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b", fullName: "Helena Prado", crm: "123456", crmUf: "SP", rqe: null, specialty: null, role: "physician" },
  needsOnboarding: false,
  expiresInSeconds: 900,
};
const NETWORK_SCHEMA = { ...testSchema(), schema_version: "network" };

let answers: Record<string, Answer>;
let posted: PostedCall[];
let root: AppRootState;
let unmount: () => void;

/** Sets how the stand-in handler answers; calls without an answer fail as unknown. */
function host(more: Record<string, Answer>) {
  Object.assign(answers, more);
}

const settle = () => new Promise((resolve) => setTimeout(resolve));
const calls = (cmd: string) => posted.filter((call) => call.cmd === cmd);

beforeEach(() => {
  answers = {
    bootstrap_session: ok({ status: "authenticated", session: SESSION }),
    get_me: ok(profileFixture()),
    get_report_schema: ok({ schema: testSchema(), source: "network" }),
    logout: ok(null),
    discard_worksheet_file: ok(null),
  };
  posted = installFakeBridge(async (call) => {
    const answer = answers[call.cmd];
    if (answer === undefined) return JSON.stringify({ ok: false, error: `unknown command ${call.cmd}` });
    return JSON.stringify(await (typeof answer === "function" ? answer(call) : answer));
  });
  root = new AppRootState();
});

afterEach(() => {
  unmount?.();
  removeFakeBridge();
});

async function signedIn(): Promise<void> {
  unmount = root.mount();
  await settle();
  root.acceptConsent();
  expect(root.gate).toBe("shell");
}

/** Replies to `cmd` wait, each until the test settles it, in any order. */
function holding(cmd: string): Deferred<Reply>[] {
  const waiting: Deferred<Reply>[] = [];
  host({
    [cmd]: () => {
      const reply = deferred<Reply>();
      waiting.push(reply);
      return reply.promise;
    },
  });
  return waiting;
}

const CLINIC = profileFixture().clinic;
const ADDED = { ...CLINIC, id: "8e3c9d7b-6f5a-4b4c-8d1e-0f9a8b7c6d54", is_active: false, name: "Clínica Nova" };

/** A clinics screen made as the page makes one, on the commands; `profile` stands for its property. */
function clinicsScreen(profile: () => Profile = () => root.profile!): ClinicsScreen {
  return new ClinicsScreen({ ...commands, ...root.clinicAnswers(), profile });
}

const HISTORY_ROW = historyEntryFixture();
const revisionOf = (row: HistoryEntry, kind = row.report_kind) => ({
  report_id: row.id,
  report_kind: kind,
  patient: MARIA,
  context: { report_kind: kind, patient_id: MARIA.id, document_body: "texto" },
  extracted: {},
  conclusion_override: "Conclusão anterior.",
  clinic: null,
});

describe("start-up", () => {
  it.each([
    ["a stored session loads profile and catalog", ok({ status: "authenticated", session: SESSION }), { status: "authenticated", gate: "consent", secureStoreMessage: null, errorMessage: null }],
    ["no stored session shows sign-in", ok({ status: "loggedOut" }), { status: "loggedOut", gate: "login", secureStoreMessage: null, errorMessage: null }],
    [
      "an unusable secret store shows sign-in with its message",
      ok({ status: "secureStoreUnavailable", message: "O cofre seguro do sistema não está disponível." }),
      { status: "loggedOut", gate: "login", secureStoreMessage: "O cofre seguro do sistema não está disponível.", errorMessage: null },
    ],
    ["a failure shows the error screen", fail("network_error", "Sem rede."), { status: "error", gate: "error", secureStoreMessage: null, errorMessage: "Sem rede." }],
  ])("%s", async (_, reply, expected) => {
    host({ bootstrap_session: reply });
    unmount = root.mount();
    expect(root.gate).toBe("boot");
    await settle();
    expect({ status: root.status, gate: root.gate, secureStoreMessage: root.secureStoreMessage, errorMessage: root.errorMessage }).toEqual(expected);
  });

  it.each([
    ["profile", "get_me"],
    ["catalog", "get_report_schema"],
  ])("a failed %s load shows the error screen; its retry starts up again", async (_, cmd) => {
    host({ [cmd]: fail("server_error", "Serviço indisponível.") });
    unmount = root.mount();
    await settle();
    expect([root.gate, root.errorMessage]).toEqual(["error", "Serviço indisponível."]);
    host({ get_me: ok(profileFixture()), get_report_schema: ok({ schema: testSchema(), source: "network" }) });
    void root.startUp();
    expect([root.gate, root.errorMessage]).toEqual(["boot", null]);
    await settle();
    expect(root.gate).toBe("consent");
  });

  it.each([
    ["no stored session", () => Promise.resolve({ status: "loggedOut" as const }), "login"],
    ["a failure", () => Promise.reject({ code: "network_error", message: "Sem rede." }), "error"],
  ])("the answer asked before mounting (%s) serves the first start-up; the retry asks again", async (_, asked, gate) => {
    root = new AppRootState(commandAppRootServices(asked()));
    unmount = root.mount();
    await settle();
    expect([root.gate, calls("bootstrap_session")]).toEqual([gate, []]);
    await root.startUp();
    expect([root.gate, calls("bootstrap_session").length]).toEqual(["consent", 1]);
  });

  it("the first load is asked in the same turn as the start-up answer arrives, before any timer of that turn", async () => {
    const answer = deferred<Reply>();
    host({ bootstrap_session: () => answer.promise });
    unmount = root.mount();
    await settle();
    const askedInThatTurn = await new Promise<string[]>((resolve) => {
      answer.resolve(ok({ status: "authenticated", session: SESSION }));
      setTimeout(() => resolve(posted.map((call) => call.cmd)));
    });
    expect(askedInThatTurn).toEqual(["bootstrap_session", "get_me", "get_report_schema"]);
  });

  it("an `unauthorized` load lands on sign-in with the service's message", async () => {
    host({ get_me: fail("unauthorized", "Sua sessão expirou.") });
    unmount = root.mount();
    await settle();
    expect({ gate: root.gate, notice: root.sessionNotice, session: root.session, error: root.errorMessage }).toEqual({
      gate: "login",
      notice: "Sua sessão expirou.",
      session: null,
      error: null,
    });
  });

  it("sign-in completion clears the notices and loads", async () => {
    host({ bootstrap_session: ok({ status: "secureStoreUnavailable", message: "cofre" }) });
    unmount = root.mount();
    await settle();
    root.sessionNotice = "antes";
    root.signedIn(SESSION);
    expect([root.status, root.secureStoreMessage, root.sessionNotice]).toEqual(["booting", null, null]);
    await settle();
    expect(root.gate).toBe("consent");
  });
});

describe("the gates", () => {
  it("consent, then onboarding while the profile is incomplete, then the shell; revoking brings consent back", async () => {
    host({ get_me: ok(profileFixture({ crm: null })) });
    unmount = root.mount();
    await settle();
    expect(root.gate).toBe("consent");
    root.acceptConsent();
    expect(root.gate).toBe("onboarding");
    root.profileUpdated(profileFixture() as never);
    expect(root.gate).toBe("shell");
    root.revokeConsent();
    expect(root.gate).toBe("consent");
  });
});

describe("leaving the signed-in state", () => {
  /** A draft from the picker with exam files handed back, and a consent given. */
  async function withDraftAndFiles() {
    await signedIn();
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    const files = [stagedFile(), stagedFile()];
    root.attachmentsHandedBack(files);
    return files.map((file) => file.id);
  }

  const signedOutState = () => ({
    status: root.status,
    aiConsent: root.aiConsent,
    draft: root.draft,
    initialDraft: root.initialDraft,
    pendingAttachments: root.pendingAttachments,
    session: root.session,
    profile: root.profile,
    catalog: root.catalog,
    route: root.route,
  });
  const SIGNED_OUT = {
    status: "loggedOut",
    aiConsent: false,
    draft: null,
    initialDraft: null,
    pendingAttachments: null,
    session: null,
    profile: null,
    catalog: null,
    route: "home",
  };

  it("sign-out resets: consent cleared, draft ended, staged files released", async () => {
    const ids = await withDraftAndFiles();
    root.route = "patients";
    await root.signOut();
    expect(signedOutState()).toEqual(SIGNED_OUT);
    expect(calls("discard_worksheet_file").map((call) => call.args.id)).toEqual(ids);
  });

  it("a sign-out failing with another code shows the error screen; its retry resets before sign-in", async () => {
    const ids = await withDraftAndFiles();
    host({ logout: fail("secure_store_unavailable", "Não foi possível ler a sessão no cofre seguro do sistema.") });
    await root.signOut();
    expect([root.gate, root.errorMessage]).toEqual(["error", "Não foi possível ler a sessão no cofre seguro do sistema."]);

    host({ bootstrap_session: ok({ status: "loggedOut" }) });
    await root.startUp();
    expect(signedOutState()).toEqual(SIGNED_OUT);
    expect(calls("discard_worksheet_file").map((call) => call.args.id)).toEqual(ids);

    // The next physician to sign in is asked for consent and finds no draft.
    root.signedIn(SESSION);
    await settle();
    expect([root.gate, root.draft]).toEqual(["consent", null]);
  });

  it("any command failing with `unauthorized` signs out with the message, once", async () => {
    const ids = await withDraftAndFiles();
    host({ get_me: fail("unauthorized", "Entre novamente para continuar.") });
    await Promise.allSettled([root.balanceChanged(null), root.balanceChanged(null)]);
    await settle();
    expect(signedOutState()).toEqual(SIGNED_OUT);
    expect(root.sessionNotice).toBe("Entre novamente para continuar.");
    expect(calls("discard_worksheet_file").map((call) => call.args.id)).toEqual(ids);
  });

  it("account deletion resets like a sign-out", async () => {
    await withDraftAndFiles();
    await root.reset();
    expect(signedOutState()).toEqual(SIGNED_OUT);
    expect(calls("logout")).toEqual([]);
  });

  it("a profile saved or an account deleted after its screen has gone counts while the same session holds, and never in the next", async () => {
    await signedIn();
    const saved = root.inThisSession(root.profileUpdated);
    const deleted = root.inThisSession(root.reset);
    // The physician revoked the consent while the save ran: the screen is gone, the session holds.
    root.revokeConsent();
    saved({ ...profileFixture(), user: { ...profileFixture().user, full_name: "Helena P. Prado" } });
    expect(root.profile?.user.full_name).toBe("Helena P. Prado");

    await root.signOut();
    host({ get_me: ok({ ...profileFixture(), user: { ...profileFixture().user, full_name: "Outra Médica" } }) });
    root.signedIn({ ...SESSION });
    await settle();
    saved({ ...profileFixture(), user: { ...profileFixture().user, full_name: "Helena P. Prado" } });
    deleted();
    await settle();
    expect([root.status, root.profile?.user.full_name]).toEqual(["authenticated", "Outra Médica"]);
  });

  it("the clinics screen's answers after it has gone are taken into the profile as it is now, and never into the next session's", async () => {
    await signedIn();
    host({ list_clinics: ok([CLINIC, ADDED]), update_clinic_by_id: ok({ ...CLINIC, name: "Clínica Imagem II" }) });
    const screen = clinicsScreen();
    screen.form.whatsapp = "(11) 99887-6655";
    const listing = screen.enter();
    const saving = screen.saveClinic();
    screen.dispose();
    // Left for another screen, whose work changed the profile before the answers came.
    const before = root.profile!;
    root.profileUpdated({ ...before, account: { ...before.account, balance_cents: 1234 }, reference_preferences: { efw: "hadlock" } });
    await Promise.all([listing, saving]);
    expect(root.profile).toMatchObject({
      clinic: { ...CLINIC, name: "Clínica Imagem II" },
      clinics: [{ ...CLINIC, name: "Clínica Imagem II" }, ADDED],
      account: { balance_cents: 1234 },
      reference_preferences: { efw: "hadlock" },
    });

    const lists = holding("list_clinics");
    const late = clinicsScreen();
    void late.enter();
    await root.signOut();
    root.signedIn({ ...SESSION });
    await settle();
    lists[0].resolve(ok([ADDED]));
    await settle();
    expect(root.profile?.clinics).toEqual(profileFixture().clinics);
  });

  it("a sign-out refused as `unauthorized` leaves it to the handler", async () => {
    await signedIn();
    host({ logout: fail("unauthorized", "Sessão encerrada.") });
    await root.signOut();
    expect([root.gate, root.sessionNotice, root.errorMessage]).toEqual(["login", "Sessão encerrada.", null]);
  });
});

describe("clinic lists", () => {
  const added = { ...ADDED, is_active: true };
  const clinicIds = () => [root.profile?.clinic.id, root.profile?.clinics.map((clinic) => clinic.id)];

  it("two visits' lists answered out of order: the first visit's, asked before a clinic was added, changes nothing", async () => {
    await signedIn();
    const lists = holding("list_clinics");
    const first = clinicsScreen();
    void first.enter();
    first.dispose();
    const second = clinicsScreen();
    void second.enter();
    await settle();
    lists[1].resolve(ok([CLINIC]));
    await settle();
    host({ create_clinic: ok(ADDED), activate_clinic: ok([{ ...CLINIC, is_active: false }, added]) });
    await second.addClinic();
    lists[0].resolve(ok([CLINIC]));
    await settle();
    expect(clinicIds()).toEqual([ADDED.id, [CLINIC.id, ADDED.id]]);
    expect(second.form.name).toBe(ADDED.name);
  });

  it("a list asked before the page's own profile load and answered after it changes nothing", async () => {
    await signedIn();
    const lists = holding("list_clinics");
    void clinicsScreen().enter();
    host({ get_me: ok({ ...profileFixture(), clinic: added, clinics: [{ ...CLINIC, is_active: false }, added] }) });
    await root.load();
    lists[0].resolve(ok([CLINIC]));
    await settle();
    expect(clinicIds()).toEqual([ADDED.id, [CLINIC.id, ADDED.id]]);
  });

  it.each([
    ["the load after a finished report", () => root.load()],
    ["the fetch after an emission", () => root.balanceChanged(null)],
  ])("a profile from %s, asked before a list and answered after it, keeps that list's clinics and brings the rest", async (_, fetch) => {
    await signedIn();
    const profiles = holding("get_me");
    const fetching = fetch();
    host({ list_clinics: ok([{ ...CLINIC, is_active: false }, added]) });
    await clinicsScreen().enter();
    const fetched = profileFixture();
    profiles[0].resolve(ok({ ...fetched, account: { ...fetched.account, balance_cents: 1234 } }));
    await fetching;
    expect(clinicIds()).toEqual([ADDED.id, [CLINIC.id, ADDED.id]]);
    expect(root.profile?.account.balance_cents).toBe(1234);
  });

  it("a save answered after the screen has gone keeps a clinic added after it", async () => {
    await signedIn();
    const saves = holding("update_clinic_by_id");
    // A screen that has gone keeps the profile it was last given.
    const shown = root.profile!;
    const first = clinicsScreen(() => shown);
    first.form.whatsapp = "(11) 99887-6655";
    const saving = first.saveClinic();
    first.dispose();
    host({ create_clinic: ok(ADDED), activate_clinic: ok([{ ...CLINIC, is_active: false }, added]) });
    await clinicsScreen().addClinic();
    await settle();
    saves[0].resolve(ok({ ...CLINIC, is_active: false, name: "Clínica Imagem II" }));
    await saving;
    expect(clinicIds()).toEqual([ADDED.id, [CLINIC.id, ADDED.id]]);
    expect(root.profile?.clinics.map((clinic) => clinic.name)).toEqual(["Clínica Imagem II", ADDED.name]);
  });

  it("a list asked before a save and answered after it undoes neither the saved clinic nor the form", async () => {
    await signedIn();
    const lists = holding("list_clinics");
    const screen = clinicsScreen();
    void screen.enter();
    const saved = { ...CLINIC, name: "Clínica Imagem II" };
    host({ update_clinic_by_id: ok(saved) });
    screen.form.name = saved.name;
    screen.form.whatsapp = "(11) 99887-6655";
    await screen.saveClinic();
    lists[0].resolve(ok([CLINIC]));
    await settle();
    expect([root.profile?.clinic.name, root.profile?.clinics.map((clinic) => clinic.name), screen.form.name]).toEqual([saved.name, [saved.name], saved.name]);
  });
});

describe("the draft", () => {
  it("a prepared hand-over becomes the draft in editor mode; the shell's title is the kind's", async () => {
    await signedIn();
    await root.navigate("newReport");
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient(), initialStyleGuide: "Seja breve.", blankEditor: true });
    expect(root.draft?.context).toMatchObject({ document_body: "", style_guide: "Seja breve." });
    expect(root.title).toBe("Abdome total");
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    expect(root.draft?.context).not.toHaveProperty("style_guide");
  });

  it("survives navigation; back returns to the picker with the files handed back", async () => {
    await signedIn();
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    await root.navigate("reports");
    expect([root.route, root.title, root.draft?.reportKind]).toEqual(["reports", "Histórico", "abdome"]);
    const files = [stagedFile()];
    root.attachmentsHandedBack(files);
    await root.back();
    expect(root.draft).toBeNull();
    expect(root.initialDraft).toEqual({ mode: "automatic", reportKind: "abdome", patient: placeholderPatient(), files });
    expect(calls("discard_worksheet_file")).toEqual([]);
    // Leaving the picker with no draft releases them.
    await root.navigate("home");
    expect(calls("discard_worksheet_file").map((call) => call.args.id)).toEqual([files[0].id]);
    expect(root.initialDraft).toBeNull();
  });

  it("of two quick menu choices the latest wins, however slowly the files are released", async () => {
    await signedIn();
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    root.attachmentsHandedBack([stagedFile()]);
    await root.back();
    const release = deferred<Reply>();
    host({ discard_worksheet_file: release.promise });
    const first = root.navigate("reports");
    const second = root.navigate("patients");
    await second;
    expect(root.route).toBe("patients");
    release.resolve(ok(null));
    await first;
    expect(root.route).toBe("patients");
  });

  it.each([
    ["a new report", null, "home"],
    ["a rectification", HISTORY_ROW, "reports"],
  ])("finishing %s returns to its route and reloads the profile", async (_, row, route) => {
    await signedIn();
    host({ get_report_revision: ok(revisionOf(HISTORY_ROW)) });
    if (row) await root.rectify(row);
    else root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    expect(root.draft).not.toBeNull();
    const before = calls("get_me").length;
    await root.finished();
    expect([root.route, root.draft, calls("get_me").length - before]).toEqual([route, null, 1]);
  });
});

describe("rectification opening", () => {
  it("of two quick openings only the second becomes the draft; the first's late reply changes nothing", async () => {
    await signedIn();
    const second = { ...HISTORY_ROW, id: "9c8b7a6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d" };
    const firstReply = deferred<Reply>();
    host({ get_report_revision: (call) => (call.args.id === HISTORY_ROW.id ? firstReply.promise : ok(revisionOf(second))) });

    const first = root.rectify(HISTORY_ROW);
    await settle();
    expect([root.route, root.revisionLoadingId]).toEqual(["newReport", HISTORY_ROW.id]);
    await root.rectify(second);
    expect(root.draft?.rectification).toEqual({ reportID: second.id, reportKind: "abdome", kind: null });
    expect(root.draft?.conclusionOverride).toBe("Conclusão anterior.");
    expect(root.revisionLoadingId).toBeNull();

    firstReply.resolve(ok(revisionOf(HISTORY_ROW)));
    await first;
    expect(root.draft?.rectification?.reportID).toBe(second.id);
    expect([root.revisionLoadingId, root.revisionError]).toEqual([null, null]);
  });

  it("a second request for the report being opened is ignored", async () => {
    await signedIn();
    const reply = deferred<Reply>();
    host({ get_report_revision: reply.promise });
    const first = root.rectify(HISTORY_ROW);
    await settle();
    await root.rectify(HISTORY_ROW);
    reply.resolve(ok(revisionOf(HISTORY_ROW)));
    await first;
    expect(calls("get_report_revision")).toHaveLength(1);
    expect(root.draft?.rectification?.reportID).toBe(HISTORY_ROW.id);
  });

  it.each([
    ["a changed report kind", ok(revisionOf(HISTORY_ROW, "obstetrico")), KIND_CHANGED],
    ["a failed fetch", fail("not_found", "Laudo não encontrado."), "Laudo não encontrado."],
  ])("%s shows its message and creates no draft", async (_, reply, message) => {
    await signedIn();
    host({ get_report_revision: reply });
    await root.rectify(HISTORY_ROW);
    expect([root.route, root.draft, root.revisionError, root.revisionLoadingId]).toEqual(["newReport", null, message, null]);
    await root.backToHistory();
    expect([root.route, root.revisionError]).toEqual(["reports", null]);
  });

  it("is ignored without a report kind", async () => {
    await signedIn();
    await root.rectify({ ...HISTORY_ROW, report_kind: null });
    expect([root.route, calls("get_report_revision")]).toEqual(["home", []]);
  });
});

describe("catalog refresh", () => {
  async function onBundle() {
    host({ get_report_schema: ok({ schema: testSchema(), source: "bundle" }) });
    await signedIn();
    expect(root.catalogSource).toBe("bundle");
    host({ get_report_schema: ok({ schema: NETWORK_SCHEMA, source: "network" }) });
  }

  it("without a draft puts the network catalog in use at once", async () => {
    await onBundle();
    await root.refreshCatalog();
    expect([root.catalog?.schema_version, root.catalogSource, root.catalogHeld, root.heldCatalog]).toEqual(["network", "network", false, null]);
  });

  it("with a draft holds it until the draft ends", async () => {
    await onBundle();
    root.draftPrepared({ mode: "manual", reportKind: "abdome", patient: placeholderPatient() });
    await root.refreshCatalog();
    expect([root.catalog?.schema_version, root.catalogSource, root.catalogHeld, root.heldCatalog?.schema_version]).toEqual(["test", "bundle", true, "network"]);
    await root.endDraft();
    expect([root.catalog?.schema_version, root.catalogSource, root.catalogHeld, root.heldCatalog]).toEqual(["network", "network", false, null]);
  });

  it("answered from the bundle keeps the catalog; a failure shows its message", async () => {
    await onBundle();
    host({ get_report_schema: ok({ schema: NETWORK_SCHEMA, source: "bundle" }) });
    await root.refreshCatalog();
    expect([root.catalog?.schema_version, root.catalogSource, root.catalogError]).toEqual(["test", "bundle", null]);
    host({ get_report_schema: fail("network_error", "Sem rede.") });
    const refreshing = root.refreshCatalog();
    expect(root.catalogRefreshing).toBe(true);
    await refreshing;
    expect([root.catalogRefreshing, root.catalogError]).toEqual([false, "Sem rede."]);
  });
});

describe("balance and reference preferences", () => {
  it("a new balance shows at once and the profile is fetched again; a failed fetch keeps it", async () => {
    await signedIn();
    host({ get_me: fail("network_error") });
    await root.balanceChanged(1234);
    expect(root.profile?.account.balance_cents).toBe(1234);
  });

  it("a preference is sent with the whole map and the stored map replaces the profile's", async () => {
    host({ get_me: ok({ ...profileFixture(), reference_preferences: { a: "1" } }) });
    await signedIn();
    host({ update_reference_preferences: ok({ preferences: { a: "1", efw_reference: "hadlock" } }) });
    await root.referenceChanged("efw_reference", "hadlock");
    expect(calls("update_reference_preferences")[0].args).toEqual({ input: { preferences: { a: "1", efw_reference: "hadlock" } } });
    expect(root.profile?.reference_preferences).toEqual({ a: "1", efw_reference: "hadlock" });
    host({ update_reference_preferences: fail("server_error", "Falhou.") });
    await expect(root.referenceChanged("a", "2")).rejects.toMatchObject({ code: "server_error" });
  });

  it("two quick choices are saved one after the other, the second carrying the first", async () => {
    host({ get_me: ok({ ...profileFixture(), reference_preferences: {} }) });
    await signedIn();
    const first = deferred<Reply>();
    host({
      update_reference_preferences: (call) => {
        const preferences = (call.args as { input: { preferences: Record<string, string> } }).input.preferences;
        return calls("update_reference_preferences").length === 1 ? first.promise : ok({ preferences });
      },
    });
    const crl = root.referenceChanged("crl", "robinson1975");
    const biometry = root.referenceChanged("biometry", "who2017");
    await settle();
    expect(calls("update_reference_preferences")).toHaveLength(1);
    first.resolve(ok({ preferences: { crl: "robinson1975" } }));
    await Promise.all([crl, biometry]);
    expect(calls("update_reference_preferences")[1].args).toEqual({ input: { preferences: { crl: "robinson1975", biometry: "who2017" } } });
    expect(root.profile?.reference_preferences).toEqual({ crl: "robinson1975", biometry: "who2017" });
  });

  it("a save still queued at sign-out never writes into the next physician's preferences", async () => {
    host({ get_me: ok({ ...profileFixture(), reference_preferences: { crl: "hadlock" } }) });
    await signedIn();
    const first = deferred<Reply>();
    host({ update_reference_preferences: () => first.promise });
    const running = root.referenceChanged("crl", "robinson1975");
    const queued = root.referenceChanged("biometry", "who2017");
    await settle();
    await root.signOut();
    host({ get_me: ok({ ...profileFixture(), reference_preferences: { efw_reference: "hadlock" } }) });
    root.signedIn({ ...SESSION });
    await settle();
    first.resolve(ok({ preferences: { crl: "robinson1975" } }));
    await Promise.all([running, queued]);
    expect(calls("update_reference_preferences")).toHaveLength(1);
    expect(root.profile?.reference_preferences).toEqual({ efw_reference: "hadlock" });
  });

  it("a failed save does not stop the next one", async () => {
    await signedIn();
    host({
      update_reference_preferences: (call) =>
        calls("update_reference_preferences").length === 1
          ? fail("network_error")
          : ok({ preferences: (call.args as { input: { preferences: Record<string, string> } }).input.preferences }),
    });
    const failed = root.referenceChanged("crl", "robinson1975");
    const next = root.referenceChanged("biometry", "who2017");
    await expect(failed).rejects.toMatchObject({ code: "network_error" });
    await next;
    expect(root.profile?.reference_preferences).toMatchObject({ biometry: "who2017" });
  });
});
