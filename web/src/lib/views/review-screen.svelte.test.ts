import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildDraft, placeholderPatient, type GenerateReportInput, type ReportDraft } from "../review/draft";
import type { ReviewServices } from "../review/controller";
import type { ReportPdfHandle } from "../shapes/issued-reports";
import type { Issue, ValidationResult } from "../shapes/validation";
import { ISSUE } from "../testing/fixtures";
import { MARIA, testSchema } from "../testing/review-fixtures";
import { REVIEW_TEXTS as TEXTS } from "../review/parts";
import { autoFilledRows, emissionOutcome, finalReviewRows, gestationalAgeText } from "./review-screen";
import { cpfError, ReviewScreen } from "./review-screen.svelte";

const schema = testSchema();
const issue = (keys: string[], extra: Partial<Issue> = {}): Issue => ({ ...(ISSUE as Issue), target: { route: "review", field_keys: keys }, ...extra });
const HANDLE: ReportPdfHandle = {
  handle: "0b6f2c2e-5a86-4c55-9d1f-0d5b3c1f6a01",
  url: "sormavine-pdf://localhost/0b6f2c2e-5a86-4c55-9d1f-0d5b3c1f6a01",
  reportId: "7d0c4b8e-2f55-4a39-8f0e-6a1b2c3d4e5f",
  fileName: "laudo-7d0c4b8e.pdf",
  chargedCents: 500,
  balanceCents: 1500,
};

describe("emissionOutcome", () => {
  const err = (code: string, extra: Record<string, unknown> = {}) => ({ code, message: `msg ${code}`, ...extra });
  it.each([
    ["emission_conflict", err("emission_conflict"), { controller: "conflict", screenNotice: "msg emission_conflict", creditsNotice: null, lockEmission: false }],
    ["missing fields with issues", err("missing_required_fields", { issues: [issue(["bpd"])] }), { controller: "rejected", screenNotice: "msg missing_required_fields" }],
    ["missing fields without valid issues", err("missing_required_fields", { issues: [{ field: 1 }] }), { controller: "rejected", issues: [], screenNotice: TEXTS.incompatibleRefusal }],
    ["bad_request", err("bad_request"), { controller: "rejected", issues: [], screenNotice: "msg bad_request" }],
    ["insufficient_credits", err("insufficient_credits"), { controller: "failed", creditsNotice: "msg insufficient_credits", screenNotice: "kept" }],
    ["issued but unavailable", err("report_issued_but_unavailable"), { controller: "failed", screenNotice: "msg report_issued_but_unavailable", persistentNotice: "msg report_issued_but_unavailable", lockEmission: true }],
    ["network_error", err("network_error"), { controller: "failed", screenNotice: "msg network_error", persistentNotice: "kept" }],
    ["not a command error", new Error("x"), { controller: "failed", screenNotice: "Não foi possível concluir esta ação." }],
  ])("%s", (_, error, expected) => expect(emissionOutcome(error, "kept")).toMatchObject(expected));

  it("hands the matching issues over", () => {
    expect(emissionOutcome(err("missing_required_fields", { issues: [issue(["bpd"])] }), null).issues).toHaveLength(1);
  });
});

describe("final review rows", () => {
  it.each([
    [{ ga_weeks_extracted: 12 }, "—"],
    [{ ga_weeks_extracted: 1, ga_days_extracted: 1 }, "1 semana e 1 dia"],
    [{ ga_weeks_extracted: 20, ga_days_extracted: 0 }, "20 semanas e 0 dias"],
    [{ ga_weeks_extracted: 20.5, ga_days_extracted: 2 }, "—"],
  ])("%j gives %s", (values, text) => expect(gestationalAgeText(values)).toBe(text));

  it("lists the patient, exam, date and the rectification's version", () => {
    const snapshot = {
      patient: { ...MARIA, cpf: "52998224725" },
      extracted: { exam_date_iso_extracted: "2026-12-17" },
      derivedValues: [],
      rectificationKind: "correcao" as const,
    };
    expect(finalReviewRows(snapshot, { title: "Abdome total", editorMode: true, rectification: true })).toEqual([
      ["Paciente", MARIA.full_name],
      ["CPF", "529.982.247-25"],
      ["Exame", "Abdome total"],
      ["Data", "17/12/2026"],
      ["Verificação", "Concluída no servidor"],
      ["Versão documental", "Correção"],
    ]);
  });
});

it("lists auto-filled values with their labels, options and premises", () => {
  const fields = new Map([
    ["placenta_grau", { label: "Grau placentário", options: [{ value: "ii", label: "Grau II", detail: null }] }],
    ["ga_weeks_extracted", { label: "IG (semanas)", options: [] }],
  ]);
  const derived = (field: string, value: unknown) => ({ rule_id: "r", field, value, source_id: "s", rationale: "Regra da IG", premises: [{ field: "ga_weeks_extracted", value: 30 }, { field: "x", value: "ii" }] });
  expect(autoFilledRows([derived("placenta_grau", "ii"), derived("typed", 1)], { typed: 2 }, fields)).toEqual([
    { label: "Grau placentário", value: "Grau II", rationale: "Regra da IG", premises: "IG (semanas) = 30; x = ii" },
  ]);
});

it.each([
  ["", null],
  ["123.456", "Complete os 11 dígitos do CPF."],
  ["111.111.111-11", "CPF inválido."],
  ["529.982.247-25", null],
])("cpfError(%j) is %s", (text, error) => expect(cpfError(text)).toBe(error));

// ---- the check and the emission with a real controller ----

/**
 * `focused`: where the focus went, and what was scrolled or revealed. The
 * stand-in page holds the elements of `shown` only, as ids; focusing any
 * other fails, as it does for an element the page does not draw or that
 * cannot take the focus.
 */
type Run = { screen: ReviewScreen; generated: GenerateReportInput[]; balances: (number | null)[]; focused: string[]; shown: Set<string> };

const SHOWN_IDS = [
  "review-content",
  "final-review-title",
  "review-unplaced-notice",
  "rectification-kind",
  "patient-name-extracted",
  "patient-cpf-extracted",
  "technical-route",
  "figado",
  "baco",
];

function open(
  seed: ReportDraft,
  generate: (input: GenerateReportInput) => Promise<ReportPdfHandle>,
  validation: () => ValidationResult = () => ({ ready: true, issues: [] }),
  reportSchema = schema,
  onreference: (key: string, value: string) => Promise<void> = async () => {},
): Run {
  const generated: GenerateReportInput[] = [];
  const balances: (number | null)[] = [];
  const focused: string[] = [];
  const shown = new Set(SHOWN_IDS);
  let ids = 0;
  const services: ReviewServices = {
    recalculate: async () => ({ context: {}, fmf: { ga_display: "x" }, calculation_status: { code: "ready" } }),
    validate: async () => validation(),
    resolvePatient: async (input) => ({ patient: { ...MARIA, full_name: input.fullName, birthdate: input.birthdateIso, cpf: null }, extraction_proof: null }),
  };
  const screen = new ReviewScreen({
    seed,
    schema: reportSchema,
    services,
    generate: (input) => {
      generated.push(input);
      return generate(input);
    },
    nextEmissionID: () => `id-${++ids}`,
    onbalance: (cents) => balances.push(cents),
    onreference,
    onattachments: () => {},
    ui: {
      tick: async () => {},
      frame: async () => {},
      focus: (id) => {
        if (!shown.has(id)) return false;
        focused.push(id);
        return true;
      },
      scroll: (id) => focused.push(`scroll:${id}`),
      reveal: (id) => focused.push(`reveal:${id}`),
    },
  });
  return { screen, generated, balances, focused, shown };
}

async function started(run: Run) {
  run.screen.controller.bootstrapIfNeeded();
  await vi.advanceTimersByTimeAsync(600);
  return run;
}

const editorDraft = (patient = MARIA) => {
  const draft = buildDraft(schema, "abdome", patient, {}, null, null);
  draft.context = { ...draft.context, document_body: "Fígado: normal" };
  return draft;
};
const structuredDraft = () => buildDraft(schema, "abdome", MARIA, {}, null, null);
const failing = (code: string, extra: Record<string, unknown> = {}) => async (_input?: GenerateReportInput): Promise<ReportPdfHandle> => Promise.reject({ code, message: `msg ${code}`, ...extra });

describe("the check and the emission", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("editor mode with a known patient checks and emits at once, then shows the PDF", async () => {
    const run = await started(open(editorDraft(), async () => HANDLE));
    run.screen.chooseClinic("c1");
    await run.screen.startReviewCheck();
    expect(run.screen.identityOpen).toBe(false);
    expect(run.generated).toHaveLength(1);
    expect(run.generated[0]).toMatchObject({ emission_id: "id-1", conclusion_override: "Fígado: normal", supersedes_report_id: null, rectification: null });
    expect(run.screen.view).toBe("pdf");
    expect(run.balances).toEqual([1500]);
  });

  it("editor mode with a placeholder patient opens the identity step first", async () => {
    const run = await started(open(editorDraft(placeholderPatient()), async () => HANDLE));
    run.screen.chooseClinic("c1");
    await run.screen.startReviewCheck();
    expect(run.screen.identityOpen).toBe(true);
    expect(run.focused).toEqual(["patient-name-extracted"]);
    expect(run.generated).toHaveLength(0);
    await run.screen.startReviewCheck();
    expect(run.screen.snapshot?.localInputErrors).toMatchObject({ patient_name_extracted: "Informe o nome da paciente." });
    expect(run.focused.at(-1)).toBe("patient-name-extracted");
  });

  it("insufficient credits keeps the final review and the emission id; a conflict and a new check draw a new one", async () => {
    let answer = failing("insufficient_credits");
    const run = await started(open(structuredDraft(), (input) => answer(input)));
    await run.screen.startReviewCheck();
    expect(run.focused).toEqual(["final-review-title"]);
    await run.screen.emitReport();
    expect(run.screen.view).toBe("final");
    expect(run.screen.creditsNotice).toBe("msg insufficient_credits");
    await run.screen.emitReport();
    expect(run.generated.map((input) => input.emission_id)).toEqual(["id-1", "id-1"]);
    expect(run.screen.creditsNotice).toBe("msg insufficient_credits");

    answer = failing("emission_conflict");
    await run.screen.emitReport();
    expect(run.screen.view).toBe("form");
    expect(run.screen.screenNotice).toBe("msg emission_conflict");
    answer = async () => HANDLE;
    await run.screen.startReviewCheck();
    await run.screen.emitReport();
    expect(run.generated.map((input) => input.emission_id)).toEqual(["id-1", "id-1", "id-1", "id-4"]);
    expect(run.balances).toEqual([null, null, null, 1500]);
  });

  it("a second press while the first emission runs does nothing", async () => {
    let release!: (handle: ReportPdfHandle) => void;
    const run = await started(open(structuredDraft(), () => new Promise((done) => (release = done))));
    await run.screen.startReviewCheck();
    const first = run.screen.emitReport();
    await run.screen.emitReport();
    expect(run.generated).toHaveLength(1);
    release(HANDLE);
    await first;
    expect(run.screen.pdf).toEqual(HANDLE);
  });

  it("missing fields go back to the form and focus the first field; an incompatible answer only tells so", async () => {
    const run = await started(open(structuredDraft(), failing("missing_required_fields", { issues: [issue(["figado"])] })));
    await run.screen.startReviewCheck();
    await run.screen.emitReport();
    expect(run.screen.view).toBe("form");
    expect(run.screen.snapshot?.issues).toHaveLength(1);
    expect(run.screen.revealedKeys).toEqual(["figado"]);
    expect(run.focused.at(-1)).toBe("figado");

    const other = await started(open(structuredDraft(), failing("missing_required_fields", { issues: "nope" })));
    await other.screen.startReviewCheck();
    await other.screen.emitReport();
    expect(other.screen.screenNotice).toBe(TEXTS.incompatibleRefusal);
    expect(other.screen.snapshot?.issues).toEqual([]);
  });

  it("an issued but undelivered report locks the emission and its notice survives checks until dismissed", async () => {
    const run = await started(open(structuredDraft(), failing("report_issued_but_unavailable")));
    await run.screen.startReviewCheck();
    await run.screen.emitReport();
    expect(run.screen.view).toBe("final");
    expect(run.screen.emitDisabled).toBe(true);
    run.screen.returnToForm();
    run.screen.editClinical("figado", "normal");
    await vi.advanceTimersByTimeAsync(600);
    await run.screen.startReviewCheck();
    expect(run.screen.screenNotice).toBe("msg report_issued_but_unavailable");
    await run.screen.emitReport();
    expect(run.generated).toHaveLength(1);
    run.screen.dismissNotice();
    expect([run.screen.screenNotice, run.screen.persistentNotice]).toEqual([null, null]);
  });

  it.each([
    ["a service failure (503)", failing("server_error", { status: 503 }), "reveal:review-screen-notice", "final"],
    ["an issued but undelivered report", failing("report_issued_but_unavailable"), "reveal:review-screen-notice", "final"],
    ["insufficient credits", failing("insufficient_credits"), "reveal:review-credits-notice", "final"],
    ["a conflict, back in the form", failing("emission_conflict"), "reveal:review-screen-notice", "form"],
    ["missing fields the form shows: the field, not the notice", failing("missing_required_fields", { issues: [issue(["figado"])] }), "figado", "form"],
    ["missing fields nothing draws: the first of them, listed", failing("missing_required_fields", { issues: [issue(["physician_findings"])] }), "review-unplaced-notice", "form"],
  ])("a refusal's notice is brought into view: %s", async (_, answer, last, view) => {
    const run = await started(open(structuredDraft(), answer));
    await run.screen.startReviewCheck();
    await run.screen.emitReport();
    expect(run.screen.view).toBe(view);
    expect(run.focused.at(-1)).toBe(last);
    expect(run.focused.filter((id) => id.startsWith("reveal:"))).toHaveLength(last.startsWith("reveal:") ? 1 : 0);
  });

  it("editor mode: an error on a form field the editor does not draw is listed and brought into view", async () => {
    const run = await started(open(editorDraft(), async () => HANDLE, () => ({ ready: false, issues: [issue(["exam_date_iso_extracted"]), issue(["technical.route"])] })));
    run.screen.chooseClinic("c1");
    await run.screen.startReviewCheck();
    expect(run.screen.unplacedErrors.map((i) => i.target.field_keys)).toEqual([["exam_date_iso_extracted"], ["technical.route"]]);
    expect(run.screen.revealedKeys).toEqual([]);
    expect(run.focused).toEqual(["review-unplaced-notice"]);
    expect(run.generated).toHaveLength(0);
  });

  const rectificationOf = (context: Record<string, unknown>) =>
    buildDraft(schema, "abdome", MARIA, {}, { reportID: HANDLE.reportId, reportKind: "abdome", kind: null }, { context, extracted: {}, conclusionOverride: null, clinic: null });
  const hiddenIndication = () => {
    const s = testSchema();
    const abdome = s.reports.find((report) => report.report_kind === "abdome")!;
    abdome.technical_indication = { ...abdome.technical_indication, visible: false };
    return s;
  };
  it.each([
    ["an error on the identity a structured rectification only sums up", () => rectificationOf({}), ["patient_birthdate_iso_extracted"], schema, []],
    ["an error on the physician's findings, which no input shows", structuredDraft, ["physician_findings"], schema, []],
    ["an error on an indication the report hides", structuredDraft, ["technical.indication"], hiddenIndication(), []],
    ["before it, an error at an input that cannot take the focus", structuredDraft, ["technical.route", "physician_findings"], schema, ["technical-route"]],
  ])("structured mode, %s: the error no input shows is listed and its notice focused", async (_, seed, keys, reportSchema, unfocusable) => {
    const run = await started(open(seed(), async () => HANDLE, () => ({ ready: false, issues: keys.map((key) => issue([key])) }), reportSchema));
    for (const id of unfocusable) run.shown.delete(id);
    if (run.screen.rectification) run.screen.setRectificationKind("correcao");
    await run.screen.startReviewCheck();
    expect(run.screen.unplacedErrors.map((i) => i.target.field_keys)).toEqual([keys.slice(-1)]);
    expect(run.focused).toEqual(["review-unplaced-notice"]);
  });

  /** Editor mode, a patient found at the check: the identity typed in its step, which stays open; the check answers `issues`. */
  async function inIdentityStep(issues: Issue[]): Promise<Run> {
    const run = await started(open(editorDraft(placeholderPatient()), async () => HANDLE, () => ({ ready: false, issues })));
    run.screen.chooseClinic("c1");
    run.screen.editClinical("patient_name_extracted", "Ana Souza");
    run.screen.editClinical("patient_birthdate_iso_extracted", "1990-01-02");
    await vi.advanceTimersByTimeAsync(600);
    run.screen.identityOpen = true;
    return run;
  }

  it("editor mode: from the identity step, errors it does not draw are listed and the first focused, as from the editor", async () => {
    const issues = [issue(["references.efw_reference"]), issue(["exam_date_iso_extracted"])];
    const run = await inIdentityStep(issues);
    await run.screen.startReviewCheck();
    expect(run.screen.identityOpen).toBe(true);
    expect(run.screen.unplacedErrors).toEqual(issues);
    expect(run.focused).toEqual(["review-unplaced-notice"]);

    run.screen.back(() => {});
    await run.screen.startReviewCheck();
    expect(run.screen.identityOpen).toBe(false);
    expect(run.screen.unplacedErrors).toEqual(issues);
    expect(run.focused).toEqual(["review-unplaced-notice", "review-unplaced-notice"]);
  });

  it("a failed reference save is announced where the physician is, in the open dialog too, without moving the page", async () => {
    let fails = true;
    const save = async () => (fails ? failing("network_error")() : undefined) as never;
    const run = await started(open(structuredDraft(), async () => HANDLE, undefined, schema, save));
    run.screen.openReferences();
    await run.screen.editReference("efw_reference", "hadlock");
    expect([run.screen.screenNotice, run.screen.referenceFailure]).toEqual(["msg network_error", "msg network_error"]);
    expect(run.focused).toEqual([]);
    // Opened again, the dialog starts without it; the screen's notice stays.
    run.screen.referencesOpen = false;
    run.screen.openReferences();
    expect([run.screen.screenNotice, run.screen.referenceFailure]).toEqual(["msg network_error", null]);
    // A later choice stored: the dialog no longer says otherwise.
    await run.screen.editReference("efw_reference", "hadlock");
    fails = false;
    await run.screen.editReference("efw_reference", "shepard");
    expect(run.screen.referenceFailure).toBeNull();
  });

  it("editor mode: an identity error opens the identity step, where it shows at its input", async () => {
    const run = await inIdentityStep([issue(["exam_date_iso_extracted", "patient_cpf_extracted"])]);
    await run.screen.startReviewCheck();
    expect(run.focused).toEqual(["patient-cpf-extracted"]);
    expect(run.screen.unplacedErrors).toEqual([]);
    run.screen.back(() => {});
    expect(run.screen.unplacedErrors).toHaveLength(1);
  });

  it("editor mode: a rectification without its classification is taken to the classification", async () => {
    const seed = buildDraft(schema, "abdome", MARIA, {}, { reportID: HANDLE.reportId, reportKind: "abdome", kind: null }, {
      context: { document_body: "Fígado: normal" },
      extracted: {},
      conclusionOverride: "Fígado: normal",
      clinic: null,
    });
    const run = await started(open(seed, async () => HANDLE));
    expect(run.screen.editorMode).toBe(true);
    await run.screen.startReviewCheck();
    expect([run.screen.identityOpen, run.focused]).toEqual([true, ["rectification-kind"]]);
    await run.screen.startReviewCheck();
    expect(run.focused).toEqual(["rectification-kind", "rectification-kind"]);
    run.screen.setRectificationKind("adendo");
    run.screen.identityOpen = false;
    await run.screen.startReviewCheck();
    expect(run.focused.at(-1)).toBe("review-content");
  });

  it("an expired validation tells the physician to check again", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE));
    await run.screen.emitReport();
    expect(run.screen.screenNotice).toBe(TEXTS.validationExpired);
    expect(run.generated).toHaveLength(0);
  });

  it("a check that is not ready focuses the first issue; an ambiguous patient marks the CPF", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE, () => ({ ready: false, issues: [issue(["technical.route"])] })));
    await run.screen.startReviewCheck();
    expect(run.focused.at(-1)).toBe("technical-route");

    const ambiguous = open(buildDraft(schema, "abdome", placeholderPatient(), {}, null, null), async () => HANDLE);
    await started(ambiguous);
    ambiguous.screen.editClinical("patient_name_extracted", "Ana");
    ambiguous.screen.editClinical("patient_birthdate_iso_extracted", "1990-01-02");
    await vi.advanceTimersByTimeAsync(600);
    ambiguous.screen.controller.services.resolvePatient = async () => Promise.reject({ code: "patient_identity_ambiguous", message: "Informe o CPF." });
    await ambiguous.screen.startReviewCheck();
    expect(ambiguous.screen.snapshot?.localInputErrors.patient_cpf_extracted).toBe("Informe o CPF.");
    expect(ambiguous.focused.at(-1)).toBe("patient-cpf-extracted");
  });
});

describe("pickers and technique on the structured form", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const withTemplates = () => {
    const s = testSchema();
    const template = (id: string, text: string) => ({
      id,
      label: id,
      category: "Gestação",
      report_kinds: ["abdome"],
      search_terms: [],
      description_template: text,
      required_tokens: [],
      status_field: null,
      deprecated: false,
    });
    s.pathology_catalog.templates = [template("a", "  Cisto simples.  ")];
    return s;
  };

  it("an added field is revealed, removable and focused; removing it drops its value and local error", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE));
    run.screen.addInformationOpen = true;
    await run.screen.addField("baco");
    await run.screen.addField("baco");
    expect([run.screen.addInformationOpen, run.screen.revealedKeys, run.screen.removableKeys, run.focused.at(-1)]).toEqual([false, ["baco"], ["baco"], "baco"]);
    run.screen.editClinical("baco", "normal");
    run.screen.setLocalInputError("baco", "x");
    run.screen.removeField("baco");
    const s = run.screen.controller.current();
    expect([run.screen.revealedKeys, run.screen.removableKeys, s.extracted.baco, s.localInputErrors.baco]).toEqual([[], [], undefined, undefined]);
  });

  it("a template joins the conclusion on a new line and clears the search; not while dictating", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE, undefined, withTemplates()));
    const screen = run.screen;
    await screen.openPathologies();
    expect(screen.pathologyOpen).toBe(true);
    screen.pathologySearch = "cisto";
    screen.setDictating(true);
    await screen.chooseTemplate(screen.pathologyTemplates[0]);
    expect(screen.pathologyOpen).toBe(true);
    screen.setDictating(false);
    await screen.chooseTemplate(screen.pathologyTemplates[0]);
    await screen.chooseTemplate(screen.pathologyTemplates[0]);
    expect([screen.controller.current().conclusionOverride, screen.pathologyOpen, screen.pathologySearch]).toEqual(["Cisto simples.\nCisto simples.", false, ""]);
    expect(run.focused).toEqual(["scroll:technical-conclusion", "scroll:technical-conclusion"]);
  });

  it("without templates, Patologias only scrolls to the conclusion", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE));
    await run.screen.openPathologies();
    expect([run.screen.pathologyOpen, run.focused]).toEqual([false, ["scroll:technical-conclusion"]]);
  });

  it("toggling a route adds it once and unchecking the last removes the key", async () => {
    const run = await started(open(structuredDraft(), async () => HANDLE));
    const technique = () => run.screen.controller.current().context.technical as Record<string, unknown>;
    expect(technique().route).toEqual(["abdominal"]);
    run.screen.toggleTechnical("route", "transvaginal", true);
    run.screen.toggleTechnical("route", "transvaginal", true);
    expect(technique().route).toEqual(["abdominal", "transvaginal"]);
    run.screen.toggleTechnical("route", "abdominal", false);
    run.screen.toggleTechnical("route", "transvaginal", false);
    expect(Object.hasOwn(technique(), "route")).toBe(false);
  });
});
