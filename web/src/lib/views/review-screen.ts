// The review screen's rules that need no component: what each emission
// refusal does, and the final review's rows. What the screen draws, and so
// where an issue shows, is `$lib/review/drawn`.
import { commandErrorMessage, isCommandError, missingFieldIssues } from "../commands/errors";
import { formatCpf, formatIsoDate } from "../formats";
import { rectificationLabel } from "../review/draft";
import type { ReviewSnapshot } from "../review/controller";
import { REVIEW_TEXTS } from "../review/parts";
import { applyDerivedValues, hasValue } from "../review/values";
import type { DerivedValue } from "../shapes/exam-files";
import type { Field } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";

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
        : { ...base, controller: "rejected", screenNotice: REVIEW_TEXTS.incompatibleRefusal };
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
