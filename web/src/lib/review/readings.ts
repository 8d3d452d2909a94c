// A worksheet reading merged into the review without overwriting what the
// physician typed, and the notices of a reading that the review shows.
import type { DerivedValue, ExtractionNotice, WorksheetReading } from "../shapes/exam-files";
import type { Patient } from "../shapes/patient";
import type { SchemaContract } from "../shapes/report-schema";
import { allowedKeys, findReport, identityWarnings, setIdentityValues } from "./draft";
import {
  deepCopy,
  deepFreeze,
  hasValue,
  pruneDatingSource,
  removedKeys,
  syncContextFromExtracted,
  IDENTITY_KEYS,
  MEASUREMENTS_ORIGINAL_TEXT,
  type JsonObject,
} from "./values";

/** The members of the review that a merge reads. */
export type MergeBase = {
  context: JsonObject;
  extracted: JsonObject;
  defaultedKeys: readonly string[];
  authoredKeys: readonly string[];
};

/** The members of the review that a reading replaces. */
export type MergedReading = {
  context: JsonObject;
  displayContext: JsonObject;
  extracted: JsonObject;
  extractedOriginal: Readonly<JsonObject>;
  extractionProof: string;
  extractionNotices: ExtractionNotice[];
  unexpectedOriginalKeys: string[];
  patientIdentityWarnings: string[];
  defaultedKeys: string[];
  fmf: JsonObject | null;
  derivedValues: DerivedValue[];
};

export function mergeWorksheetReading(
  snapshot: MergeBase,
  reading: WorksheetReading,
  schema: SchemaContract,
  reportKind: string,
  patient: Patient,
  patientResolvedInline: boolean,
): MergedReading {
  const report = findReport(schema, reportKind);
  const allowed = allowedKeys(schema, report);
  const fieldsByKey = new Map(schema.fields.map((field) => [field.key, field]));
  const ocrKeys = new Set([...allowed].filter((key) => fieldsByKey.get(key)?.capture_policy === "ocr_allowed"));
  const manualKeys = new Set(schema.fields.filter((field) => field.capture_policy === "manual_only").map((f) => f.key));

  const original: JsonObject = {};
  for (const [key, value] of Object.entries(reading.extracted ?? {})) if (!manualKeys.has(key)) original[key] = deepCopy(value);
  let values: JsonObject = {};
  for (const [key, value] of Object.entries(original)) if (ocrKeys.has(key)) values[key] = deepCopy(value);
  const defaulted = new Set<string>();

  const readContext = reading.context ?? {};
  if (
    !hasValue(values.ga_weeks_extracted) &&
    !hasValue(values.ga_days_extracted) &&
    Number.isInteger(readContext.ga_weeks) &&
    Number.isInteger(readContext.ga_days)
  ) {
    values.ga_weeks_extracted = readContext.ga_weeks;
    values.ga_days_extracted = readContext.ga_days;
    defaulted.add("ga_weeks_extracted").add("ga_days_extracted");
  }

  // A default the physician has not confirmed yields to a value read, and survives a reading without one.
  for (const key of snapshot.defaultedKeys) {
    if (!hasValue(values[key]) && hasValue(snapshot.extracted[key])) {
      values[key] = deepCopy(snapshot.extracted[key]);
      defaulted.add(key);
    }
  }

  const authored = new Set(snapshot.authoredKeys);
  for (const key of authored) {
    if (hasValue(snapshot.extracted[key])) values[key] = deepCopy(snapshot.extracted[key]);
    else delete values[key];
    defaulted.delete(key);
  }

  const pruned = pruneDatingSource(values);
  for (const key of removedKeys(values, pruned)) defaulted.delete(key);
  values = pruned;

  if (patientResolvedInline) {
    for (const key of IDENTITY_KEYS) {
      if (authored.has(key)) continue;
      if (hasValue(original[key])) values[key] = deepCopy(original[key]);
      else delete values[key];
    }
  } else {
    setIdentityValues(values, patient);
  }

  const identity = new Set<string>(IDENTITY_KEYS);
  const unexpected = Object.keys(original)
    .filter((key) => hasValue(original[key]) && !ocrKeys.has(key) && !identity.has(key) && key !== MEASUREMENTS_ORIGINAL_TEXT)
    .sort();

  return {
    context: syncContextFromExtracted(snapshot.context, values),
    displayContext: deepCopy(readContext),
    extracted: values,
    extractedOriginal: deepFreeze(deepCopy(original)),
    extractionProof: (reading.extraction_proof ?? "").trim(),
    extractionNotices: deepCopy(reading.extraction_notices ?? []),
    unexpectedOriginalKeys: unexpected,
    patientIdentityWarnings: patientResolvedInline ? [] : identityWarnings(original, patient),
    defaultedKeys: [...defaulted].sort(),
    fmf: reading.fmf ?? null,
    derivedValues: deepCopy(reading.derived_values ?? []),
  };
}

const BANNER_KINDS = new Set(["discarded", "invalid", "unreadable"]);

/** Values the reading could not take are shown; conversions and roundings are not. */
export function bannerNotices(notices: readonly ExtractionNotice[]): ExtractionNotice[] {
  return notices.filter((notice) => BANNER_KINDS.has(notice.kind));
}
