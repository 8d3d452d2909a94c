// The structured form's rules: how typed text becomes a stored value, how a
// stored number is shown, which fields each group shows and how it lays them
// out, and which newly relevant fields are announced. The components only
// draw what these decide.
import type { CalculationState } from "./lifecycle";
import { hasValue, type JsonObject, type KeyCollection } from "./values";
import { isConditionalField, isFieldShownInForm, isFieldVisible, isReasonFieldNeeded } from "./visibility";
import type { DerivedValue } from "../shapes/exam-files";
import type { Field, Group } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";

export const ENTRY_TEXTS = {
  incomplete: "Complete o valor numérico.",
  invalid: "Use somente um valor numérico válido.",
  invalidInteger: "Use somente um número inteiro válido.",
  noDecimals: "Use um número inteiro, sem casas decimais.",
} as const;

export const GA_WEEKS_KEY = "ga_weeks_extracted";
export const GA_DAYS_KEY = "ga_days_extracted";
export const EXAM_DATE_KEY = "exam_date_iso_extracted";
const FETUS_COUNT_KEY = "numero_fetos";

/** What one keystroke does: a value to send (undefined removes it), or a message and nothing sent. */
export type Entry = { ok: true; value: unknown } | { ok: false; message: string };

type NumericField = Pick<Field, "max_fraction_digits" | "display_fraction_digits" | "display_scale">;

export function clampFractionDigits(n: number): number {
  const whole = Math.trunc(n);
  if (Number.isNaN(whole)) return 0;
  return Math.min(20, Math.max(0, whole));
}

function fractionLimitMessage(limit: number): string {
  if (limit === 0) return ENTRY_TEXTS.noDecimals;
  return `Use no máximo ${limit} ${limit === 1 ? "casa decimal" : "casas decimais"}.`;
}

export function boundsMessage(min: number, max: number): string {
  return `Informe um valor entre ${Math.trunc(min)} e ${Math.trunc(max)}.`;
}

/** Brazilian decimal entry: one comma or point, no sign but a leading minus, the field's fraction limit. */
export function parseDecimalEntry(text: string, field: NumericField): Entry {
  const normalized = text.replace(",", ".");
  const match = /^-?\d+(?:\.(\d+))?$/.exec(normalized);
  if (!match) return { ok: false, message: ENTRY_TEXTS.invalid };
  const limit = field.display_scale === null ? field.max_fraction_digits : field.display_fraction_digits;
  if (limit !== null && (match[1]?.length ?? 0) > limit) return { ok: false, message: fractionLimitMessage(limit) };
  const typed = Number(normalized);
  const stored = typed * (field.display_scale ?? 1);
  if (!Number.isFinite(typed) || !Number.isFinite(stored)) return { ok: false, message: ENTRY_TEXTS.invalid };
  return { ok: true, value: Number(stored.toFixed(clampFractionDigits(field.max_fraction_digits ?? 6))) };
}

export function formatDecimalForDisplay(
  field: NumericField & Pick<Field, "unit" | "display_unit">,
  value: number,
): string {
  const most = clampFractionDigits(field.display_fraction_digits ?? field.max_fraction_digits ?? 6);
  const least = (field.display_unit ?? field.unit) === "mm" ? Math.min(2, most) : 0;
  return new Intl.NumberFormat("pt-BR", { useGrouping: false, minimumFractionDigits: least, maximumFractionDigits: most }).format(
    value / (field.display_scale ?? 1),
  );
}

/** A whole number that survives the trip through a double unchanged. */
function safeInteger(text: string): number | null {
  if (!/^-?\d+$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
}

function withinBounds(n: number, bounds: Field["integer_bounds"]): Entry {
  if (bounds && (n < bounds[0] || n > bounds[1])) return { ok: false, message: boundsMessage(bounds[0], bounds[1]) };
  return { ok: true, value: n };
}

/** One input event of a field's text input or text area. */
export function fieldEntry(field: Pick<Field, "input" | "integer_bounds"> & NumericField, text: string): Entry {
  if (field.input !== "decimal" && field.input !== "integer") return { ok: true, value: text };
  if (text.trim() === "") return { ok: true, value: undefined };
  if (text === "-" || text.endsWith(".") || text.endsWith(",")) return { ok: false, message: ENTRY_TEXTS.incomplete };
  if (field.input === "decimal") return parseDecimalEntry(text, field);
  const n = safeInteger(text);
  if (n === null) return { ok: false, message: ENTRY_TEXTS.invalid };
  return withinBounds(n, field.integer_bounds);
}

/** One keystroke in either gestational-age input: whole numbers only, within the field's bounds. */
export function gestationalEntry(field: Pick<Field, "integer_bounds">, text: string): Entry {
  if (text.trim() === "") return { ok: true, value: undefined };
  const n = safeInteger(text);
  if (n === null) return { ok: false, message: ENTRY_TEXTS.invalidInteger };
  return withinBounds(n, field.integer_bounds);
}

/** The text an input shows while the physician is not typing in it. */
export function displayText(field: Pick<Field, "input"> & NumericField & Pick<Field, "unit" | "display_unit">, value: unknown): string {
  if (value === null || value === undefined) return "";
  if (field.input === "decimal" && typeof value === "number") return formatDecimalForDisplay(field, value);
  return typeof value === "string" ? value : JSON.stringify(value);
}

// ---- which fields a group shows ----

export type ShownRules = {
  values: Readonly<JsonObject>;
  primaryKeys: KeyCollection;
  revealedKeys: KeyCollection;
  visibilityKeys: KeyCollection;
};

export function shownGroupFields(group: Pick<Group, "field_keys">, fields: ReadonlyMap<string, Field>, rules: ShownRules): Field[] {
  const { values, primaryKeys, revealedKeys, visibilityKeys } = rules;
  const present = group.field_keys.map((key) => fields.get(key)).filter((field): field is Field => field !== undefined);
  const shown = new Set(
    present.filter((field) => isFieldShownInForm(field, values, primaryKeys, revealedKeys, visibilityKeys)).map((field) => field.key),
  );
  // The two halves of the gestational age are one control: one shown shows both.
  if (shown.has(GA_WEEKS_KEY) || shown.has(GA_DAYS_KEY)) {
    for (const key of [GA_WEEKS_KEY, GA_DAYS_KEY]) if (present.some((field) => field.key === key)) shown.add(key);
  }
  const forced = [...revealedKeys, ...visibilityKeys];
  return present.filter((field) => shown.has(field.key) && isReasonFieldNeeded(field, values, forced));
}

/** A group as the form draws it: with the fields it shows now. */
export type FormSection = { group: Group; fields: Field[] };

/** The groups the form draws, each with its shown fields; a group with none is left out. */
export function shownFormSections(groups: readonly Group[], fields: ReadonlyMap<string, Field>, rules: ShownRules): FormSection[] {
  return groups.map((group) => ({ group, fields: shownGroupFields(group, fields, rules) })).filter((section) => section.fields.length > 0);
}

/** Field keys that review issues name, so that their fields show: requirements first. */
export function visibilityKeys(requirementIssues: readonly Issue[], shownIssues: readonly Issue[], fields: ReadonlyMap<string, Field>): string[] {
  const keys = new Set<string>();
  const routed = (issue: Issue) => issue.severity !== "info" && issue.target.route === "review";
  for (const issue of requirementIssues.filter(routed))
    for (const key of issue.target.field_keys) if (!hasValue(fields.get(key)?.reason_for)) keys.add(key);
  for (const issue of shownIssues.filter(routed)) for (const key of issue.target.field_keys) keys.add(key);
  return [...keys];
}

// ---- layout ----

const DATING_KEYS = [EXAM_DATE_KEY, FETUS_COUNT_KEY, GA_WEEKS_KEY, GA_DAYS_KEY];

export type GroupLayout = "dating" | "first_trimester" | "plain";

export function groupLayout(group: Pick<Group, "id" | "field_keys">): GroupLayout {
  if (DATING_KEYS.every((key) => group.field_keys.includes(key))) return "dating";
  return group.id === "first_trimester" ? "first_trimester" : "plain";
}

/** The widest an input of this field grows, in rem; null for the whole width. */
export function inputMaxWidthRem(field: Pick<Field, "key" | "input" | "options">): number | null {
  if (field.key === FETUS_COUNT_KEY) return 5;
  if (field.key === EXAM_DATE_KEY || field.input === "date") return 11;
  switch (field.input) {
    case "integer":
      return 6;
    case "decimal":
      return 8;
    case "boolean":
    case "text":
      return 16;
    case "options": {
      const longest = Math.max(0, ...field.options.map((option) => option.label.length));
      return longest <= 12 ? 11 : longest <= 20 ? 14 : longest <= 30 ? 18 : 20;
    }
    default:
      return null;
  }
}

// ---- what the field shows beside its input ----

export function derivedPremisesText(derived: Pick<DerivedValue, "premises">, fields: ReadonlyMap<string, Pick<Field, "label">>): string {
  return derived.premises
    .map((premise) => `${fields.get(premise.field)?.label || premise.field} = ${typeof premise.value === "string" ? premise.value : JSON.stringify(premise.value)}`)
    .join("; ");
}

/** Each text once, in order. */
export function uniqueTexts(texts: Iterable<string>): string[] {
  return [...new Set(texts)];
}

/** The two gestational-age fields' messages: errors (local ones first) and the rest, merged and each once. */
export function gestationalMessages(
  weeksIssues: readonly Issue[],
  daysIssues: readonly Issue[],
  weeksError: string | null,
  daysError: string | null,
): { errors: string[]; warnings: string[] } {
  const seen = new Set<string>();
  const merged = [...weeksIssues, ...daysIssues].filter((issue) => {
    const id = JSON.stringify([issue.severity, issue.field, issue.message]);
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
  return {
    errors: uniqueTexts([weeksError, daysError, ...merged.filter((i) => i.severity === "error").map((i) => i.message)].filter((m): m is string => !!m)),
    warnings: uniqueTexts(merged.filter((i) => i.severity !== "error").map((i) => i.message)),
  };
}

// ---- announcing fields that appeared ----

/** Conditional fields of these groups whose rules now hold, each once. */
export function conditionalVisibleFields(groups: readonly Group[], fields: ReadonlyMap<string, Field>, values: Readonly<JsonObject>): Field[] {
  const seen = new Set<string>();
  const out: Field[] = [];
  for (const key of groups.flatMap((group) => group.field_keys)) {
    const field = fields.get(key);
    if (!field || seen.has(key) || !isConditionalField(field) || hasValue(field.reason_for)) continue;
    seen.add(key);
    if (isFieldVisible(field, values)) out.push(field);
  }
  return out;
}

/** The next baseline and the announcement (empty for none) after a change of values or calculation state. */
export function announceNewFields(
  baseline: readonly string[] | null,
  current: readonly Pick<Field, "key" | "label">[],
  calculation: CalculationState,
): { baseline: string[] | null; text: string } {
  if (baseline === null) return { baseline: current.map((field) => field.key), text: "" };
  if (calculation === "pending") return { baseline: [...baseline], text: "" };
  const added = current.filter((field) => !baseline.includes(field.key)).map((field) => field.label);
  return { baseline: current.map((field) => field.key), text: added.length ? `Novos campos disponíveis: ${added.join(", ")}.` : "" };
}
