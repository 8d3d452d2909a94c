// The report draft: how a new report or a rectification starts from the
// schema, the identity checks of a reading, and the emission input.
import { cpfDigitsDiffer } from "../formats/cpf";
import type { Clinic } from "../shapes/account";
import type { DerivedValue, ExtractionNotice, StagedFileView } from "../shapes/exam-files";
import type { Patient } from "../shapes/patient";
import type { Report, SchemaContract } from "../shapes/report-schema";
import {
  deepCopy,
  deepFreeze,
  hasValue,
  pruneDatingSource,
  removedKeys,
  syncContextFromExtracted,
  trimOrNull,
  trimmedText,
  EXTRACTED_TO_CONTEXT,
  type JsonObject,
} from "./values";

export type RectificationKind = "adendo" | "correcao" | "retratacao";

export type Rectification = { reportID: string; reportKind: string; kind: RectificationKind | null };

/** The content of the issued report that a rectification starts from. */
export type RestoredRevision = {
  context: JsonObject;
  extracted: JsonObject;
  conclusionOverride: string | null;
  clinic: Clinic | null;
};

export type ReportDraft = {
  reportKind: string;
  patient: Patient;
  context: JsonObject;
  extracted: JsonObject;
  extractedOriginal: Readonly<JsonObject>;
  extractionProof: string | null;
  fmf: JsonObject | null;
  extractionNotices: ExtractionNotice[];
  defaultedKeys: string[];
  unexpectedOriginalKeys: string[];
  patientIdentityWarnings: string[];
  derivedValues: DerivedValue[];
  rectification: Rectification | null;
  conclusionOverride: string | null;
  restoredClinic: Clinic | null;
  attachments: StagedFileView[];
  requiresGestationalContext: boolean;
};

export const MISSING_REPORT_KIND = "Modalidade ausente do catálogo.";

/** A failure of the review engine, in the same {code, message} form as a command's. */
export class ReviewError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "ReviewError";
  }
}

export const PLACEHOLDER_PATIENT_ID = "00000000-0000-0000-0000-000000000000";

/** The patient of a draft started from the picker, until the check resolves the real one. */
export function placeholderPatient(): Patient {
  return {
    id: PLACEHOLDER_PATIENT_ID,
    full_name: "",
    cpf: null,
    birthdate: "",
    created_at: "1970-01-01T00:00:00Z",
    updated_at: "1970-01-01T00:00:00Z",
  };
}

export function isPlaceholderPatient(patient: Pick<Patient, "id">): boolean {
  return patient.id === PLACEHOLDER_PATIENT_ID;
}

export function findReport(schema: SchemaContract, reportKind: string): Report {
  const report = schema.reports.find((item) => item.report_kind === reportKind);
  if (!report) throw new ReviewError("unknown_report_kind", MISSING_REPORT_KIND);
  return report;
}

/** The field keys of the groups the report is made of. */
export function allowedKeys(schema: SchemaContract, report: Report): Set<string> {
  const groupIds = new Set(report.group_ids);
  const keys = new Set<string>();
  for (const group of schema.groups) if (groupIds.has(group.id)) for (const key of group.field_keys) keys.add(key);
  return keys;
}

export function initialReportContext(
  schema: SchemaContract,
  reportKind: string,
  patient: Patient,
  preferences: Record<string, string>,
): JsonObject {
  const report = findReport(schema, reportKind);
  const references: JsonObject = {};
  for (const key of report.reference_setting_keys) {
    const value = Object.hasOwn(preferences, key) ? preferences[key] : schema.default_references[key];
    if (value !== undefined) references[key] = value;
  }
  return {
    report_kind: reportKind,
    patient_id: patient.id,
    technical: {
      indication: report.technical_indication.default_value ?? null,
      indication_other: null,
      route: [...report.technical_defaults.route],
      transducer: [...report.technical_defaults.transducer],
    },
    references,
  };
}

/** Sets the three identity members from the chosen patient; a blank CPF is removed. */
function setIdentity(target: JsonObject, patient: Patient, keys: readonly [string, string, string]): void {
  const [name, cpf, birthdate] = keys;
  target[name] = patient.full_name;
  target[birthdate] = patient.birthdate;
  if (trimOrNull(patient.cpf) !== null) target[cpf] = patient.cpf;
  else delete target[cpf];
}

export function setIdentityValues(values: JsonObject, patient: Patient): void {
  setIdentity(values, patient, ["patient_name_extracted", "patient_cpf_extracted", "patient_birthdate_iso_extracted"]);
}

export function buildDraft(
  schema: SchemaContract,
  reportKind: string,
  patient: Patient,
  preferences: Record<string, string>,
  rectification: Rectification | null,
  restored: RestoredRevision | null,
): ReportDraft {
  const report = findReport(schema, reportKind);
  const allowed = allowedKeys(schema, report);
  const defaulted = new Set<string>();

  let values: JsonObject = {};
  if (restored) {
    for (const [key, value] of Object.entries(restored.extracted ?? {}))
      if (allowed.has(key) && hasValue(value)) values[key] = deepCopy(value);
  } else {
    for (const [key, value] of Object.entries(report.clinical_defaults ?? {})) {
      if (allowed.has(key) && !hasValue(values[key]) && hasValue(value)) {
        values[key] = deepCopy(value);
        defaulted.add(key);
      }
    }
    for (const field of schema.fields) {
      if (allowed.has(field.key) && !hasValue(values[field.key]) && field.default_value != null) {
        values[field.key] = field.default_value;
        defaulted.add(field.key);
      }
    }
  }

  const placeholder = isPlaceholderPatient(patient);
  if (!placeholder) setIdentityValues(values, patient);

  let context = restored ? deepCopy(restored.context) : initialReportContext(schema, reportKind, patient, preferences);
  context.report_kind = reportKind;
  context.patient_id = patient.id;
  if (!placeholder) setIdentity(context, patient, ["patient_name", "patient_cpf", "patient_birthdate_iso"]);

  if (restored) {
    for (const [valueKey, contextKey] of EXTRACTED_TO_CONTEXT) {
      if (allowed.has(valueKey) && !hasValue(values[valueKey]) && hasValue(context[contextKey]))
        values[valueKey] = deepCopy(context[contextKey]);
    }
  } else if (!hasValue(values.exam_date_iso_extracted)) {
    values.exam_date_iso_extracted = todayInSaoPaulo();
    defaulted.add("exam_date_iso_extracted");
  }

  const pruned = pruneDatingSource(values);
  for (const key of removedKeys(values, pruned)) defaulted.delete(key);
  values = pruned;
  context = syncContextFromExtracted(context, values);

  return {
    reportKind,
    patient: deepCopy(patient),
    context,
    extracted: values,
    extractedOriginal: deepFreeze({}),
    extractionProof: null,
    fmf: null,
    extractionNotices: [],
    defaultedKeys: [...defaulted].sort(),
    unexpectedOriginalKeys: [],
    patientIdentityWarnings: [],
    derivedValues: [],
    rectification: rectification ? { ...rectification } : null,
    conclusionOverride: restored ? restored.conclusionOverride : null,
    restoredClinic: restored ? restored.clinic : null,
    attachments: [],
    requiresGestationalContext: report.requires_gestational_context,
  };
}

/** Names compared without accents, case or extra blanks. */
export function normalizePersonName(name: string): string {
  return name
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .trim()
    .replace(/\s+/g, " ")
    .toLocaleLowerCase("pt-BR");
}

/** Where the identity a reading brought differs from the chosen patient. */
export function identityWarnings(values: Readonly<JsonObject>, patient: Patient): string[] {
  const warnings: string[] = [];
  const name = trimmedText(values.patient_name_extracted);
  if (name !== null && normalizePersonName(name) !== normalizePersonName(patient.full_name))
    warnings.push(`A planilha parece trazer o nome “${name}”, diferente da paciente selecionada.`);
  const cpf = trimmedText(values.patient_cpf_extracted);
  if (cpf !== null && cpfDigitsDiffer(cpf, patient.cpf))
    warnings.push("O CPF lido na planilha difere do cadastro selecionado.");
  const birthdate = trimmedText(values.patient_birthdate_iso_extracted);
  if (birthdate !== null && birthdate.slice(0, 10) !== (patient.birthdate ?? "").slice(0, 10))
    warnings.push("A data de nascimento lida na planilha difere do cadastro selecionado.");
  return warnings;
}

/** The `input` of generate_report, members in the order the native side declares them. */
export type GenerateReportInput = {
  emission_id: string;
  context: JsonObject;
  extracted: JsonObject;
  extracted_original: JsonObject | null;
  extraction_proof: string | null;
  conclusion_override: string | null;
  supersedes_report_id: string | null;
  rectification: RectificationKind | null;
  clinic_id: string | null;
};

export function buildGenerateReportInput(
  draft: Pick<ReportDraft, "rectification">,
  context: JsonObject,
  values: JsonObject,
  emissionID: string,
  conclusion: string | null,
  rectificationKind: RectificationKind | null,
  originalValues: Readonly<JsonObject>,
  extractionProof: string | null,
  clinicID: string | null,
): GenerateReportInput {
  // A rectification re-issues reviewed content: it never carries a reading's proof.
  const withReading = draft.rectification === null && extractionProof != null;
  return {
    emission_id: emissionID,
    context: deepCopy(context),
    extracted: deepCopy(values),
    extracted_original: withReading ? deepCopy(originalValues as JsonObject) : null,
    extraction_proof: withReading ? extractionProof : null,
    conclusion_override: trimOrNull(conclusion),
    supersedes_report_id: draft.rectification?.reportID ?? null,
    rectification: draft.rectification ? rectificationKind : null,
    clinic_id: clinicID ?? null,
  };
}

export function rectificationLabel(kind: unknown): string {
  switch (kind) {
    case "adendo":
      return "Adendo";
    case "correcao":
      return "Correção";
    case "retratacao":
      return "Retratação";
    default:
      return "Retificação";
  }
}

// Made on first use: the time-zone tables it loads are not needed to start the page.
let saoPauloDay: Intl.DateTimeFormat | undefined;
const saoPauloDayFormat = () =>
  (saoPauloDay ??= new Intl.DateTimeFormat("en-US", {
    timeZone: "America/Sao_Paulo",
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
  }));

/** The calendar day in Brazil's official time zone, YYYY-MM-DD. */
export function todayInSaoPaulo(moment: Date = new Date()): string {
  let parts: Intl.DateTimeFormatPart[] = [];
  try {
    parts = saoPauloDayFormat().formatToParts(moment);
  } catch {
    // An invalid moment leaves every part empty.
  }
  const part = (type: string) => parts.find((item) => item.type === type)?.value ?? "";
  return `${part("year")}-${part("month")}-${part("day")}`;
}
