// The review screen's rules that need no component: which view shows, where
// an issue's key leads, what each emission refusal does, and the final
// review's rows.
import { commandErrorMessage, isCommandError, missingFieldIssues } from "../commands/errors";
import { formatCpf, formatIsoDate } from "../formats";
import { rectificationLabel } from "../review/draft";
import type { ReviewSnapshot } from "../review/controller";
import { applyDerivedValues, hasValue } from "../review/values";
import type { DerivedValue } from "../shapes/exam-files";
import type { Field } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";

export const TEXTS = {
  resultsUpdating: "Os resultados ainda estão sendo atualizados. Tente novamente em instantes.",
  waitForScan: "Aguarde o escaneamento antes de conferir o laudo.",
  validationExpired: "A conferência desta revisão não está mais vigente. Volte e confira novamente.",
  incompatibleRefusal: "O servidor recusou a emissão com uma resposta incompatível. Confira os dados novamente.",
  recalculationFailed: "Não foi possível atualizar os resultados no servidor.",
  alreadyIssued: "Este laudo já foi emitido. Recupere a cópia no Histórico.",
} as const;

/** The notices the screen brings into view when it gives them. */
export const NOTICE_IDS = {
  screen: "review-screen-notice",
  credits: "review-credits-notice",
  unplaced: "review-unplaced-notice",
} as const;

const IDENTITY_KEYS = new Set(["patient_name_extracted", "patient_cpf_extracted", "patient_birthdate_iso_extracted"]);
const FOCUSABLE = new Set(["conclusion_override", "physician_findings", ...IDENTITY_KEYS]);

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

/**
 * What the screen draws for the keys that issues name. Editor mode draws no
 * form and no technique: there only the identity inputs (while the identity
 * step shows them) and the document (which lists the conclusion's errors)
 * can show an error.
 */
export type KeyPlaces = {
  editorMode: boolean;
  /** The draft's patient is resolved at the check, so the identity inputs exist. */
  identityInputs: boolean;
  /** Editor mode: the identity step shows instead of the document. */
  identityOpen: boolean;
  /** Structured mode: the report's form field keys, each of which can be revealed. */
  formFieldKeys: ReadonlySet<string>;
  /** Structured mode: the form fields drawn now. */
  shownFieldKeys: ReadonlySet<string>;
};

/** Whether an error on this key shows at an input or block of the screen as it is drawn now. */
export function isPlacedKey(key: string, places: KeyPlaces): boolean {
  if (!places.editorMode) return places.shownFieldKeys.has(key) || isFocusableKey(key);
  if (IDENTITY_KEYS.has(key)) return places.identityInputs && places.identityOpen;
  return key === "conclusion_override" && !places.identityOpen;
}

/** What the walk over a list of issues acts on first. */
export type IssueFocus = { kind: "field"; key: string } | { kind: "focusable"; key: string } | { kind: "reference"; key: string } | null;

/**
 * The first key of the review's errors that the screen can take the physician
 * to: a form field it reveals, an input or block it focuses (in editor mode
 * the identity inputs, opening their step, and the document), or the
 * references dialog.
 */
export function firstIssueFocus(issues: readonly Issue[], places: KeyPlaces): IssueFocus {
  for (const issue of issues) {
    if (issue.severity !== "error" || issue.target.route !== "review") continue;
    for (const raw of issue.target.field_keys) {
      const key = raw === "ga_days_extracted" ? "ga_weeks_extracted" : raw;
      if (places.editorMode) {
        if ((IDENTITY_KEYS.has(key) && places.identityInputs) || key === "conclusion_override") return { kind: "focusable", key };
        continue;
      }
      if (places.formFieldKeys.has(key)) return { kind: "field", key };
      if (isFocusableKey(key)) return { kind: "focusable", key };
      if (isReferenceKey(key)) return { kind: "reference", key };
    }
  }
  return null;
}

/** What the screen does with one emission refusal. */
export type EmissionOutcome = {
  controller: "conflict" | "rejected" | "failed";
  /** The issues handed to `emissionRejected` and then focused. */
  issues: Issue[];
  screenNotice: string;
  creditsNotice: string | null;
  /** The text also kept as the notice that survives later checks. */
  persistentNotice: string | null;
  /** The report was issued but not delivered: another emission could charge twice. */
  lockEmission: boolean;
};

export function emissionOutcome(error: unknown, persistentNotice: string | null): EmissionOutcome {
  const message = commandErrorMessage(error);
  const code = isCommandError(error) ? error.code : null;
  const base = { issues: [] as Issue[], creditsNotice: null, persistentNotice, lockEmission: false };
  switch (code) {
    case "emission_conflict":
      return { ...base, controller: "conflict", screenNotice: message };
    case "missing_required_fields": {
      const issues = missingFieldIssues(error);
      return issues
        ? { ...base, controller: "rejected", issues, screenNotice: message }
        : { ...base, controller: "rejected", screenNotice: TEXTS.incompatibleRefusal };
    }
    case "bad_request":
      return { ...base, controller: "rejected", screenNotice: message };
    case "insufficient_credits":
      return { ...base, controller: "failed", creditsNotice: message, screenNotice: persistentNotice ?? "" };
    case "report_issued_but_unavailable":
      return { ...base, controller: "failed", screenNotice: message, persistentNotice: message, lockEmission: true };
    default:
      return { ...base, controller: "failed", screenNotice: message };
  }
}

function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

export function gestationalAgeText(values: Record<string, unknown>): string {
  const weeks = values.ga_weeks_extracted;
  const days = values.ga_days_extracted;
  if (!Number.isInteger(weeks) || !Number.isInteger(days)) return "—";
  return `${plural(weeks as number, "semana", "semanas")} e ${plural(days as number, "dia", "dias")}`;
}

export function finalReviewRows(
  snapshot: Pick<ReviewSnapshot, "patient" | "extracted" | "derivedValues" | "rectificationKind">,
  options: { title: string; editorMode: boolean; rectification: boolean },
): [string, string][] {
  const displayed = applyDerivedValues(snapshot.extracted, snapshot.derivedValues);
  const rows: [string, string][] = [["Paciente", snapshot.patient.full_name]];
  if (hasValue(snapshot.patient.cpf)) rows.push(["CPF", formatCpf(snapshot.patient.cpf)]);
  rows.push(["Exame", options.title]);
  rows.push(["Data", formatIsoDate(displayed.exam_date_iso_extracted)]);
  if (!options.editorMode) rows.push(["Idade gestacional (IG)", gestationalAgeText(snapshot.extracted)]);
  rows.push(["Verificação", "Concluída no servidor"]);
  if (options.rectification && snapshot.rectificationKind) rows.push(["Versão documental", rectificationLabel(snapshot.rectificationKind)]);
  return rows;
}

/** Errors that no input of the screen shows; the notices list them with a way to fix them. */
export function unplacedErrors(issues: readonly Issue[], places: KeyPlaces): Issue[] {
  return issues.filter(
    (issue) =>
      issue.severity === "error" &&
      (issue.target.route !== "review" ||
        issue.target.field_keys.length === 0 ||
        !issue.target.field_keys.some((key) => isPlacedKey(key, places))),
  );
}

export type AutoFilledRow = { label: string; value: string; rationale: string; premises: string };

/** The values the service derived for fields the physician left empty, as the final review lists them. */
export function autoFilledRows(
  derived: readonly DerivedValue[],
  extracted: Record<string, unknown>,
  fields: ReadonlyMap<string, Pick<Field, "label" | "options">>,
): AutoFilledRow[] {
  const label = (key: string) => fields.get(key)?.label || key;
  const shown = (key: string, value: unknown) => {
    const option = fields.get(key)?.options.find((item) => item.value === value);
    if (option) return option.label;
    return typeof value === "string" ? value : JSON.stringify(value);
  };
  return derived
    .filter((item) => !hasValue(extracted[item.field]))
    .map((item) => ({
      label: label(item.field),
      value: shown(item.field, item.value),
      rationale: item.rationale,
      premises: item.premises.map((premise) => `${label(premise.field)} = ${shown(premise.field, premise.value)}`).join("; "),
    }));
}
