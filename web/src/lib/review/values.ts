// The small value rules every part of the review shares: what counts as a
// filled value, how the clinical values mirror into the report context, and
// how the dating source prunes the gestational-age values.
import { isJsonObject, type JsonObject } from "../shapes/primitives";
import type { DerivedValue } from "../shapes/exam-files";
import type { Issue } from "../shapes/validation";

export type { JsonObject };
export { isJsonObject };

/** Texts that the service and worksheets use for "no value". */
const NULL_LIKE_TEXTS = new Set(["", "null", "nil", "none", "undefined", "nan", "<null>", "(null)"]);

export function hasValue(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  if (typeof value === "string") return !NULL_LIKE_TEXTS.has(value.trim().toLocaleLowerCase("pt-BR"));
  return true;
}

export function valueOrNothing<T>(value: T): T | undefined {
  return hasValue(value) ? value : undefined;
}

/** A text trimmed, or null when it is absent or blank. */
export function trimOrNull(value: string | null | undefined): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** The trimmed text when the value is a text that is not blank, else null. */
export function trimmedText(value: unknown): string | null {
  return typeof value === "string" ? trimOrNull(value) : null;
}

/** A copy of a tree of plain JSON values; works on reactive proxies too. */
export function deepCopy<T>(value: T): T {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map(deepCopy) as T;
  const copy: JsonObject = {};
  for (const [key, member] of Object.entries(value)) copy[key] = deepCopy(member);
  return copy as T;
}

export function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

/** Equality of two values by their JSON texts (so 1 and "1" differ, and key order counts). */
export function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The clinical values that the report context carries a copy of, in this order. */
export const EXTRACTED_TO_CONTEXT = [
  ["patient_name_extracted", "patient_name"],
  ["patient_cpf_extracted", "patient_cpf"],
  ["patient_birthdate_iso_extracted", "patient_birthdate_iso"],
  ["exam_date_iso_extracted", "exam_date_iso"],
  ["lmp_iso_extracted", "lmp_iso"],
  ["ga_weeks_extracted", "ga_weeks"],
  ["ga_days_extracted", "ga_days"],
] as const;

export const IDENTITY_KEYS = ["patient_name_extracted", "patient_cpf_extracted", "patient_birthdate_iso_extracted"] as const;

/** A key a reading may carry that is never reported as unexpected. */
export const MEASUREMENTS_ORIGINAL_TEXT = "measurements_original_text";

/** Gestational age given directly excludes a dating exam and the other way round. */
export function pruneDatingSource(values: JsonObject): JsonObject {
  const pruned = { ...values };
  if (values.dating_source === "previous_ultrasound") {
    delete pruned.ga_weeks_extracted;
    delete pruned.ga_days_extracted;
  } else if (values.dating_source === "informed") {
    delete pruned.dating_ultrasound_date_iso;
    delete pruned.dating_ultrasound_ga_weeks;
    delete pruned.dating_ultrasound_ga_days;
  }
  return pruned;
}

/** The keys present before and missing after, in their order. */
export function removedKeys(before: JsonObject, after: JsonObject): string[] {
  return Object.keys(before).filter((key) => !Object.hasOwn(after, key));
}

export function setExtractedValue(values: JsonObject, key: string, value: unknown): JsonObject {
  const next = { ...values };
  if (hasValue(value)) next[key] = value;
  else delete next[key];
  return pruneDatingSource(next);
}

export function syncContextFromExtracted(context: JsonObject, values: JsonObject): JsonObject {
  const synced = deepCopy(context);
  for (const [valueKey, contextKey] of EXTRACTED_TO_CONTEXT) {
    if (hasValue(values[valueKey])) synced[contextKey] = deepCopy(values[valueKey]);
    else delete synced[contextKey];
  }
  return synced;
}

export function applyDerivedValues(values: JsonObject, derived: readonly DerivedValue[]): JsonObject {
  const next = { ...values };
  // Once filled, the field has a value, so the first derived value for a field wins.
  for (const item of derived) {
    if (typeof item.field !== "string" || item.field === "") continue;
    if (!hasValue(next[item.field]) && hasValue(item.value)) next[item.field] = deepCopy(item.value);
  }
  return next;
}

export function mapIssuesByField(issues: readonly Issue[]): Map<string, Issue[]> {
  const byField = new Map<string, Issue[]>();
  for (const issue of issues) {
    for (const key of issue.target?.field_keys ?? []) {
      const list = byField.get(key);
      if (list) list.push(issue);
      else byField.set(key, [issue]);
    }
  }
  return byField;
}

/** Keys given as a list or a set. */
export type KeyCollection = ReadonlySet<string> | readonly string[];

export function containsKey(keys: KeyCollection, key: string): boolean {
  return Array.isArray(keys) ? keys.includes(key) : (keys as ReadonlySet<string>).has(key);
}
