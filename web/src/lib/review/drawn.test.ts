import { describe, expect, it } from "vitest";
import { drawnOnScreen, firstIssueFocus, isDrawnKey, reviewElementId, screenView, unplacedErrors, type DrawnInput } from "./drawn";
import type { ReferenceSetting } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";
import { ISSUE } from "../testing/fixtures";
import { testSchema } from "../testing/review-fixtures";

const schema = testSchema();
const obstetric = schema.reports.find((report) => report.report_kind === "obstetrico")!;
const setting = (key: string): ReferenceSetting => ({ key, label: key, help: "", default_value: "a", options: [{ value: "a", label: "A", detail: null }], depends_on: null }) as ReferenceSetting;
const issue = (keys: string[], extra: Partial<Issue> = {}): Issue => ({ ...(ISSUE as Issue), target: { route: "review", field_keys: keys }, ...extra });

/**
 * The obstetric report: `bpd` is primary, so it shows; `exam_date_iso_extracted`
 * shows only once it has a value; `bpd_reason` never while `bpd` has one. The
 * dialog knows two of the report's three reference settings.
 */
function screen(change: Partial<DrawnInput> = {}): DrawnInput {
  return {
    view: "form",
    editorMode: false,
    identityInputs: true,
    identityOpen: false,
    report: obstetric,
    groups: schema.groups.filter((group) => obstetric.group_ids.includes(group.id)),
    fields: new Map(schema.fields.map((field) => [field.key, field])),
    referenceSettings: [setting("efw_reference"), setting("doppler_reference")],
    values: { bpd: 90 },
    technical: { indication: "rotina" },
    revealedKeys: [],
    visibilityKeys: [],
    ...change,
  };
}
const hiddenIndication = { ...obstetric, technical_indication: { ...obstetric.technical_indication, visible: false } };

const STRUCTURED = screen();
const RECTIFICATION = screen({ identityInputs: false });
const EDITOR = screen({ editorMode: true });
const IDENTITY_STEP = screen({ editorMode: true, identityOpen: true });
const EDITOR_CHOSEN_PATIENT = screen({ editorMode: true, identityInputs: false });

describe("what the screen draws, and so where an error shows", () => {
  it.each([
    ["structured: a shown form field", STRUCTURED, "bpd", true],
    ["structured: a form field not shown", STRUCTURED, "exam_date_iso_extracted", false],
    ["structured: a field shown because an issue names it", screen({ visibilityKeys: ["exam_date_iso_extracted"] }), "exam_date_iso_extracted", true],
    ["structured: a field an issue names but its condition hides", screen({ visibilityKeys: ["bpd_reason"] }), "bpd_reason", false],
    ["structured: the route", STRUCTURED, "technical.route", true],
    ["structured: the indication", STRUCTURED, "technical.indication", true],
    ["structured: the indication the report hides", screen({ report: hiddenIndication }), "technical.indication", false],
    ["structured: the other indication before 'other' is chosen", STRUCTURED, "technical.indication_other", false],
    ["structured: the other indication once chosen", screen({ technical: { indication: "other" } }), "technical.indication_other", true],
    ["structured: a technique key no input shows", STRUCTURED, "technical.indication_text", false],
    ["structured: the findings, drawn nowhere", STRUCTURED, "physician_findings", false],
    ["structured: the conclusion", STRUCTURED, "conclusion_override", true],
    ["structured: the identity inputs", STRUCTURED, "patient_cpf_extracted", true],
    ["structured rectification: the identity, summed up without inputs", RECTIFICATION, "patient_birthdate_iso_extracted", false],
    ["structured: a reference", STRUCTURED, "references.efw_reference", false],
    ["editor: a form field with a value", screen({ editorMode: true, values: { exam_date_iso_extracted: "2026-01-01" } }), "exam_date_iso_extracted", false],
    ["editor: the technique", EDITOR, "technical.route", false],
    ["editor: the conclusion under the document", EDITOR, "conclusion_override", true],
    ["editor: the identity while its step is closed", EDITOR, "patient_name_extracted", false],
    ["identity step: its inputs", IDENTITY_STEP, "patient_name_extracted", true],
    ["identity step: the conclusion it hides", IDENTITY_STEP, "conclusion_override", false],
    ["identity step: a form field", IDENTITY_STEP, "bpd", false],
    ["identity step of a chosen patient: the identity, summed up", screen({ editorMode: true, identityInputs: false, identityOpen: true }), "patient_name_extracted", false],
    ["final review: a form field shown before", screen({ view: "final" }), "bpd", false],
    ["final review: the conclusion", screen({ view: "final" }), "conclusion_override", false],
  ] as const)("%s (%s): drawn %s", (_, input, key, drawn) => {
    const record = drawnOnScreen(input);
    expect(isDrawnKey(key, record)).toBe(drawn);
    expect(unplacedErrors([issue([key])], record)).toHaveLength(drawn ? 0 : 1);
  });

  it("draws each part in its mode and step, and the references dialog in both modes", () => {
    const parts = (input: DrawnInput) => {
      const d = drawnOnScreen(input);
      return { patient: d.patient, identity: d.identity, document: d.document, form: d.form, sections: d.sections.map((s) => s.group.id), references: [...d.referenceKeys] };
    };
    const references = ["references.efw_reference", "references.doppler_reference"];
    expect(parts(STRUCTURED)).toEqual({ patient: true, identity: "inputs", document: false, form: true, sections: ["biometry"], references });
    expect(parts(EDITOR)).toEqual({ patient: false, identity: "inputs", document: true, form: false, sections: [], references });
    expect(parts(IDENTITY_STEP)).toEqual({ patient: true, identity: "inputs", document: false, form: false, sections: [], references });
    expect(parts(RECTIFICATION)).toMatchObject({ patient: true, identity: "summary" });
    expect(parts(screen({ view: "clinic", editorMode: true }))).toMatchObject({ patient: false, document: false, form: false });
  });

  it("errors routed elsewhere, or naming no key, are always listed", () => {
    const record = drawnOnScreen(STRUCTURED);
    expect(unplacedErrors([issue(["bpd"], { target: { route: "clinic", field_keys: ["bpd"] } }), issue([]), issue(["bpd"], { severity: "warning" })], record)).toHaveLength(2);
  });
});

describe("the first issue the screen takes the physician to", () => {
  it.each([
    ["no issues", STRUCTURED, [], null],
    ["days count as weeks", screen({ visibilityKeys: ["ga_days_extracted"] }), [issue(["ga_days_extracted"])], { kind: "field", key: "ga_weeks_extracted" }],
    ["warnings and other routes are skipped", STRUCTURED, [issue(["bpd"], { severity: "warning" }), issue(["bpd"], { target: { route: "clinic", field_keys: ["bpd"] } }), issue(["technical.route"])], { kind: "focusable", key: "technical.route" }],
    ["keys of no kind are skipped", STRUCTURED, [issue(["unknown", "references.efw_reference"])], { kind: "reference", key: "references.efw_reference" }],
    ["a reference the dialog does not list is skipped", STRUCTURED, [issue(["references.without_default"])], null],
    ["the first key acted on wins", STRUCTURED, [issue(["bpd", "conclusion_override"])], { kind: "field", key: "bpd" }],
    ["structured: a field its condition hides is no place", screen({ visibilityKeys: ["bpd_reason"] }), [issue(["bpd_reason"])], null],
    ["structured: the findings are no place", STRUCTURED, [issue(["physician_findings", "conclusion_override"])], { kind: "focusable", key: "conclusion_override" }],
    ["structured: a hidden indication is no place", screen({ report: hiddenIndication }), [issue(["technical.indication"])], null],
    ["structured rectification: the identity is no place", RECTIFICATION, [issue(["patient_birthdate_iso_extracted"])], null],
    ["editor: a form field, the technique or a reference lead nowhere", EDITOR, [issue(["bpd", "technical.route", "physician_findings", "references.efw_reference"])], null],
    ["editor: the identity inputs, in the step that draws them", EDITOR, [issue(["bpd"]), issue(["patient_birthdate_iso_extracted"])], { kind: "focusable", key: "patient_birthdate_iso_extracted" }],
    ["editor: a chosen patient's identity is no place", EDITOR_CHOSEN_PATIENT, [issue(["patient_name_extracted"])], null],
    ["editor: the conclusion under the document", EDITOR_CHOSEN_PATIENT, [issue(["patient_name_extracted", "conclusion_override"])], { kind: "focusable", key: "conclusion_override" }],
    ["identity step: the conclusion, by closing the step", IDENTITY_STEP, [issue(["conclusion_override"])], { kind: "focusable", key: "conclusion_override" }],
    ["identity step: a reference and a form field lead nowhere", IDENTITY_STEP, [issue(["references.efw_reference"]), issue(["bpd"])], null],
    ["final review: nothing", screen({ view: "final" }), [issue(["bpd", "conclusion_override"])], null],
  ] as const)("%s", (_, input, issues, expected) => expect(firstIssueFocus(issues as unknown as Issue[], drawnOnScreen(input))).toEqual(expected));
});

describe("reviewElementId", () => {
  it.each([
    ["conclusion_override", "technical-conclusion"],
    ["technical.route", "technical-route"],
    ["patient_cpf_extracted", "patient-cpf-extracted"],
    ["technical.indication_text", "technical-indication-text"],
    ["physician_findings", "physician-findings"],
  ])("%s is %s", (key, id) => expect(reviewElementId(key)).toBe(id));
});

describe("screenView", () => {
  const base = { hasSnapshot: true, editorMode: true, rectification: false, clinicChosen: false, hasPdf: true, finalReviewOpen: true };
  it.each([
    [{ hasSnapshot: false }, "nothing"],
    [{}, "clinic"],
    [{ rectification: true }, "pdf"],
    [{ clinicChosen: true }, "pdf"],
    [{ clinicChosen: true, hasPdf: false }, "final"],
    [{ editorMode: false, hasPdf: false }, "final"],
    [{ editorMode: false, hasPdf: false, finalReviewOpen: false }, "form"],
  ])("%j shows %s", (change, view) => expect(screenView({ ...base, ...change })).toBe(view));
});
