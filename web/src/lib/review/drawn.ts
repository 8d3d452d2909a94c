// What the review screen draws, as one record: the screen's template draws
// from it, and the rules that decide where an issue shows (at its input, or
// in the notices) and where the focus goes read the same record, so an error
// counts as shown exactly when something on the screen shows it. The step
// that is open (the editor's identity step) is part of it.
import { shownFormSections, type FormSection } from "./form";
import { drawnTechniqueKeys } from "./technique";
import type { JsonObject } from "./values";
import type { Field, Group, ReferenceSetting, Report } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";

/** The notices the screen brings into view or focuses when it gives them. */
export const NOTICE_IDS = {
  screen: "review-screen-notice",
  credits: "review-credits-notice",
  unplaced: "review-unplaced-notice",
} as const;

export const IDENTITY_KEYS: ReadonlySet<string> = new Set(["patient_name_extracted", "patient_cpf_extracted", "patient_birthdate_iso_extracted"]);
const FOCUSABLE = new Set(["conclusion_override", "physician_findings", ...IDENTITY_KEYS]);

/** Keys whose input or block is found by its element id (`reviewElementId`) rather than by the key. */
export function isFocusableKey(key: string): boolean {
  return key.startsWith("technical.") || FOCUSABLE.has(key);
}

export function isReferenceKey(key: string): boolean {
  return key.startsWith("references.");
}

/** The element id of a focusable key. */
export function reviewElementId(key: string): string {
  return key === "conclusion_override" ? "technical-conclusion" : key.replace(/[._]/g, "-");
}

export type ScreenView = "nothing" | "clinic" | "pdf" | "final" | "form";

export function screenView(state: {
  hasSnapshot: boolean;
  editorMode: boolean;
  rectification: boolean;
  clinicChosen: boolean;
  hasPdf: boolean;
  finalReviewOpen: boolean;
}): ScreenView {
  if (!state.hasSnapshot) return "nothing";
  if (state.editorMode && !state.rectification && !state.clinicChosen) return "clinic";
  if (state.hasPdf) return "pdf";
  if (state.finalReviewOpen) return "final";
  return "form";
}

/** The settings the references dialog lists: the report's, in its order, those the schema describes. */
export function listedReferenceSettings(settingKeys: readonly string[], settings: readonly ReferenceSetting[]): ReferenceSetting[] {
  return settingKeys.map((key) => settings.find((setting) => setting.key === key)).filter((setting): setting is ReferenceSetting => setting !== undefined);
}

export type ReviewDrawn = {
  view: ScreenView;
  editorMode: boolean;
  /** What the patient section holds whenever it is drawn: the identity inputs of a patient found at the check, or the summary of a chosen one. */
  identity: "inputs" | "summary";
  /** The patient section is drawn now (the form in structured mode; the identity step in editor mode). */
  patient: boolean;
  /** Editor mode with the identity step closed: the document, with the conclusion's errors under it. */
  document: boolean;
  /** Structured mode: the technique, the field groups, the results and the conclusion. */
  form: boolean;
  /** The technique inputs drawn, by the keys their issues name. */
  techniqueKeys: ReadonlySet<string>;
  /** The field groups drawn, each with the fields drawn in it. */
  sections: readonly FormSection[];
  fieldKeys: ReadonlySet<string>;
  /** What the references dialog lists; it can be opened from either mode. */
  referenceSettings: readonly ReferenceSetting[];
  referenceKeys: ReadonlySet<string>;
};

export type DrawnInput = {
  view: ScreenView;
  editorMode: boolean;
  /** A new report whose patient is found or created at the check. */
  identityInputs: boolean;
  identityOpen: boolean;
  report: Pick<Report, "technical_indication" | "primary_field_keys" | "reference_setting_keys">;
  groups: readonly Group[];
  fields: ReadonlyMap<string, Field>;
  referenceSettings: readonly ReferenceSetting[];
  /** The displayed values (stored values with the derived ones). */
  values: Readonly<JsonObject>;
  technical: unknown;
  revealedKeys: readonly string[];
  visibilityKeys: readonly string[];
};

const NONE: ReadonlySet<string> = new Set();

export function drawnOnScreen(input: DrawnInput): ReviewDrawn {
  const inForm = input.view === "form";
  const form = inForm && !input.editorMode;
  const sections = form
    ? shownFormSections(input.groups, input.fields, {
        values: input.values,
        primaryKeys: input.report.primary_field_keys,
        revealedKeys: input.revealedKeys,
        visibilityKeys: input.visibilityKeys,
      })
    : [];
  const referenceSettings = listedReferenceSettings(input.report.reference_setting_keys, input.referenceSettings);
  return {
    view: input.view,
    editorMode: input.editorMode,
    identity: input.identityInputs ? "inputs" : "summary",
    patient: inForm && (!input.editorMode || input.identityOpen),
    document: inForm && input.editorMode && !input.identityOpen,
    form,
    techniqueKeys: form ? drawnTechniqueKeys(input.report, input.technical) : NONE,
    sections,
    fieldKeys: new Set(sections.flatMap((section) => section.fields.map((field) => field.key))),
    referenceSettings,
    referenceKeys: new Set(referenceSettings.map((setting) => `references.${setting.key}`)),
  };
}

/** Whether an error on this key shows at an input or block drawn now. */
export function isDrawnKey(key: string, drawn: ReviewDrawn): boolean {
  if (IDENTITY_KEYS.has(key)) return drawn.patient && drawn.identity === "inputs";
  if (key === "conclusion_override") return drawn.document || drawn.form;
  if (key.startsWith("technical.")) return drawn.techniqueKeys.has(key);
  return drawn.fieldKeys.has(key);
}

/**
 * Editor mode: the key is drawn by the other state of the identity step,
 * which the focus opens (the identity inputs) or closes (the document).
 */
function drawnInOtherStep(key: string, drawn: ReviewDrawn): boolean {
  if (drawn.view !== "form" || !drawn.editorMode) return false;
  if (IDENTITY_KEYS.has(key)) return !drawn.patient && drawn.identity === "inputs";
  return key === "conclusion_override" && !drawn.document;
}

/** Errors that nothing drawn now shows; the notices list them, whatever step is open. */
export function unplacedErrors(issues: readonly Issue[], drawn: ReviewDrawn): Issue[] {
  return issues.filter(
    (issue) =>
      issue.severity === "error" &&
      (issue.target.route !== "review" ||
        issue.target.field_keys.length === 0 ||
        !issue.target.field_keys.some((key) => isDrawnKey(key, drawn))),
  );
}

/** What the walk over a list of issues acts on first. */
export type IssueFocus = { kind: "field"; key: string } | { kind: "focusable"; key: string } | { kind: "reference"; key: string } | null;

/**
 * The first key of the review's errors that the screen can take the physician
 * to: a form field drawn, an input or block drawn now or by the other state
 * of the identity step, or (structured mode, where the action bar offers it)
 * a setting of the references dialog. In editor mode a reference's error stays
 * in the notices, whose button opens the dialog.
 */
export function firstIssueFocus(issues: readonly Issue[], drawn: ReviewDrawn): IssueFocus {
  for (const issue of issues) {
    if (issue.severity !== "error" || issue.target.route !== "review") continue;
    for (const raw of issue.target.field_keys) {
      const key = raw === "ga_days_extracted" ? "ga_weeks_extracted" : raw;
      if (isFocusableKey(key)) {
        if (isDrawnKey(key, drawn) || drawnInOtherStep(key, drawn)) return { kind: "focusable", key };
      } else if (isReferenceKey(key)) {
        if (drawn.form && drawn.referenceKeys.has(key)) return { kind: "reference", key };
      } else if (drawn.fieldKeys.has(key)) return { kind: "field", key };
    }
  }
  return null;
}
