import * as v from "valibot";
import { describe, expect, it } from "vitest";
import {
  CalculationStatus,
  CatalogResult,
  Clinic,
  ClinicLogo,
  Field,
  HistoryEntry,
  Issue,
  OptionItem,
  Patient,
  PathologyCatalog,
  Profile,
  ReportPdfHandle,
  ReportRevision,
  SessionView,
  SignatureDrawing,
  StagedFileView,
  Training,
  ValidateReportInput,
  WhatsAppChallenge,
  WorksheetReading,
} from ".";
import { isCalendarDate, isDateTime, isUuid } from "./primitives";
import { historyEntryFixture, ISSUE, profileFixture } from "../testing/fixtures";
import { field as fieldFixture } from "../testing/review-fixtures";

const ID = "5b0f6a4e-3c2d-4e1f-9a8b-7c6d5e4f3a21";
const ID2 = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";

type Json = Record<string, unknown>;
const without = (record: Json, ...keys: string[]) =>
  Object.fromEntries(Object.entries(record).filter(([k]) => !keys.includes(k)));
const withMembers = (record: Json, members: Json) => ({ ...record, ...members });

const { clinic, account }: { clinic: Json; account: Json } = profileFixture();
const userView: Json = { id: ID, full_name: "Ana Lúcia", crm: "123", crm_uf: "SP", rqe: null, specialty: null, role: "doctor" };
const profile: Json = {
  user: userView,
  clinic,
  clinics: [clinic],
  account,
  needs_onboarding: false,
  signature_configured: true,
  equipment: [],
  reference_preferences: { hadlock: "1984" },
};
const patient: Json = {
  id: ID,
  full_name: "Maria",
  cpf: null,
  birthdate: "1990-01-31",
  created_at: "2024-05-01T10:00:00Z",
  updated_at: "2024-05-01T10:00:00.123-03:00",
};
const pdfHandle: Json = {
  handle: ID,
  url: `sormavine-pdf://localhost/${ID}`,
  reportId: ID2,
  fileName: `laudo-${ID2}.pdf`,
  chargedCents: null,
  balanceCents: 10,
};
const historyEntry: Json = historyEntryFixture({ id: ID, report_kind: "obstetrica", created_at: "2024-05-01T10:00:00-03:00" });
const imageFile: Json = {
  id: ID,
  fileName: "a.jpg",
  outputBytes: 10,
  kind: "image",
  width: 1,
  height: 2,
  pageCount: null,
  previewDataUrl: "data:image/jpeg;base64,AA==",
};
const pdfFile: Json = { ...imageFile, kind: "pdf", width: null, height: null, pageCount: 1, previewDataUrl: null };
const logo: Json = {
  id: ID,
  fileName: "logo.jpg",
  outputBytes: 2_097_152,
  width: 800,
  height: 1,
  previewDataUrl: "data:image/jpeg;base64,AA==",
};
const training: Json = {
  id: null,
  report_kind: "obstetrica",
  revision: 0,
  guide: null,
  samples: [
    {
      id: ID,
      status: "queued",
      mime_type: "image/jpeg",
      summary: "",
      contributions: [{ purpose: "p", key: "k", value: "v", variant: "x", page: 1, region: [0, 0.5, 1, 1], extra: 1 }],
      questions: [],
    },
  ],
};
const issue: Json = ISSUE;
const field: Json = fieldFixture("ccn", { label: "CCN", unit: "mm", input: "decimal", max_fraction_digits: 1 });
const pathologyCatalog: Json = {
  version: "1",
  max_findings: 5,
  max_description_chars: 500,
  validation_messages: { too_many_findings: "a", description_required: "b", description_too_long: "c" },
  templates: [],
};
const schema: Json = {
  schema_version: "2026-09-03.7",
  pathology_catalog: pathologyCatalog,
  categories: [{ id: "obst", title: "Obstetrícia", subtitle: "", report_kinds: ["obstetrica"], symbol: "x" }],
  reports: [
    {
      report_kind: "obstetrica",
      title: "Obstétrica",
      subtitle: "",
      symbol: "",
      window_label: "",
      requires_gestational_context: true,
      group_ids: [],
      primary_field_keys: [],
      reference_setting_keys: [],
      technical_indication: { visible: true, required: false, label: "Via", help: "", default_value: null, options: [] },
      technical_defaults: { route: [], transducer: [] },
    },
  ],
  groups: [],
  fields: [field],
  default_references: {},
  reference_settings: [{ key: "k", label: "l", help: "", default_value: "a", options: [], depends_on: null }],
  exam_technical: { routes: [], transducers: [], transducer_help: "" },
};
const reading: Json = {
  context: {},
  extracted: {},
  extraction_proof: "p",
  fmf: null,
  calculation_status: { code: "ready" },
};

type Case = [name: string, shape: v.GenericSchema, value: unknown, ok: boolean];

const presence: Case[] = [
  ["Clinic without id, label and is_active", Clinic, without(clinic, "id", "label", "is_active"), true],
  ["Clinic with is_active null", Clinic, withMembers(clinic, { is_active: null }), false],
  ["Clinic without a required member", Clinic, without(clinic, "phone"), false],
  ["Clinic with an or-null member absent", Clinic, without(clinic, "email"), false],
  ["Clinic with a required member null", Clinic, withMembers(clinic, { name: null }), false],
  ["Profile without clinics and signature_configured", Profile, without(profile, "clinics", "signature_configured"), true],
  ["Profile with clinics null", Profile, withMembers(profile, { clinics: null }), false],
  ["SessionView with fullName null", SessionView, { user: { id: ID, fullName: null, crm: null, crmUf: null, rqe: null, specialty: null, role: "r" }, needsOnboarding: false, expiresInSeconds: 0 }, true],
  ["SessionView without fullName", SessionView, { user: { id: ID, crm: null, crmUf: null, rqe: null, specialty: null, role: "r" }, needsOnboarding: false, expiresInSeconds: 0 }, false],
  ["HistoryEntry without ga_display", HistoryEntry, without(historyEntry, "ga_display"), false],
  ["HistoryEntry with ga_display null", HistoryEntry, historyEntry, true],
  ["StagedFileView pdf without width", StagedFileView, without(pdfFile, "width"), false],
  ["StagedFileView pdf with width null", StagedFileView, pdfFile, true],
  ["StagedFileView image", StagedFileView, imageFile, true],
  ["StagedFileView image with pageCount 1", StagedFileView, withMembers(imageFile, { pageCount: 1 }), false],
  ["StagedFileView of another kind", StagedFileView, withMembers(pdfFile, { kind: "video" }), false],
  ["StagedFileView image with a PNG preview", StagedFileView, withMembers(imageFile, { previewDataUrl: "data:image/png;base64,AA==" }), false],
  ["WorksheetReading without the optional members", WorksheetReading, reading, true],
  ["WorksheetReading with extraction_notices null", WorksheetReading, withMembers(reading, { extraction_notices: null }), false],
  ["WorksheetReading without fmf", WorksheetReading, without(reading, "fmf"), false],
  ["WorksheetReading with an empty extraction_proof", WorksheetReading, withMembers(reading, { extraction_proof: "" }), false],
  ["CalculationStatus with message null", CalculationStatus, { code: "ready", message: null }, true],
  ["OptionItem without detail", OptionItem, { value: "a", label: "A" }, true],
  ["OptionItem with detail null", OptionItem, { value: "a", label: "A", detail: null }, true],
  ["Field without compact_label, default_value and visible_when", Field, field, true],
  ["Field with visible_when null and default_value null", Field, withMembers(field, { visible_when: null, default_value: null, compact_label: null }), true],
  ["Field with integer_bounds of three", Field, withMembers(field, { integer_bounds: [1, 2, 3] }), false],
  ["Field with integer_bounds of two", Field, withMembers(field, { integer_bounds: [1, 2] }), true],
  ["Field with an unknown input", Field, withMembers(field, { input: "Decimal" }), false],
  ["ReportRevision without clinic", ReportRevision, { report_id: ID, report_kind: "k", patient, context: {}, extracted: {}, conclusion_override: null }, true],
  ["ReportRevision with clinic null", ReportRevision, { report_id: ID, report_kind: "k", patient, context: {}, extracted: {}, conclusion_override: null, clinic: null }, true],
  ["ReportRevision without conclusion_override", ReportRevision, { report_id: ID, report_kind: "k", patient, context: {}, extracted: {} }, false],
  ["ReferenceSetting needs depends_on present", CatalogResult, { schema: withMembers(schema, { reference_settings: [{ key: "k", label: "l", help: "", default_value: "a", options: [] }] }), source: "bundle" }, false],
  ["CatalogResult", CatalogResult, { schema, source: "network" }, true],
  ["CatalogResult from another source", CatalogResult, { schema, source: "cache" }, false],
  ["Issue with an unknown route", Issue, withMembers(issue, { target: { route: "home", field_keys: [] } }), false],
  ["SignatureDrawing with a point missing y", SignatureDrawing, { strokes: [[{ x: 1 }]] }, false],
  ["a record that is an array", Clinic, [], false],
  ["a map that is an array", Profile, withMembers(profile, { reference_preferences: [] }), false],
  ["a map with a value of the wrong type", Profile, withMembers(profile, { reference_preferences: { a: 1 } }), false],
  ["a record that is null", SessionView, null, false],
];

const extras: Case[] = [
  ["ReportPdfHandle refuses an extra member", ReportPdfHandle, withMembers(pdfHandle, { extra: 1 }), false],
  ["HistoryEntry refuses an extra member", HistoryEntry, withMembers(historyEntry, { extra: 1 }), false],
  ["ClinicLogo refuses an extra member", ClinicLogo, withMembers(logo, { extra: 1 }), false],
  ["PathologyCatalog refuses an extra member", PathologyCatalog, withMembers(pathologyCatalog, { extra: 1 }), false],
  ["validation_messages refuse an extra member", PathologyCatalog, withMembers(pathologyCatalog, { validation_messages: { too_many_findings: "a", description_required: "b", description_too_long: "c", d: "d" } }), false],
];

const limits: Case[] = [
  ["Clinic retention 19", Clinic, withMembers(clinic, { report_retention_years: 19 }), false],
  ["Clinic retention 100", Clinic, withMembers(clinic, { report_retention_years: 100 }), true],
  ["Clinic retention 101", Clinic, withMembers(clinic, { report_retention_years: 101 }), false],
  ["Clinic retention 20.5", Clinic, withMembers(clinic, { report_retention_years: 20.5 }), false],
  ["ClinicLogo of 2,097,152 bytes", ClinicLogo, logo, true],
  ["ClinicLogo of 2,097,153 bytes", ClinicLogo, withMembers(logo, { outputBytes: 2_097_153 }), false],
  ["ClinicLogo of 0 bytes", ClinicLogo, withMembers(logo, { outputBytes: 0 }), false],
  ["ClinicLogo width 801", ClinicLogo, withMembers(logo, { width: 801 }), false],
  ["ClinicLogo height 0", ClinicLogo, withMembers(logo, { height: 0 }), false],
  ["ClinicLogo named logo.gif", ClinicLogo, withMembers(logo, { fileName: "logo.gif" }), false],
  ["ClinicLogo with a PNG preview", ClinicLogo, withMembers(logo, { previewDataUrl: "data:image/png;base64,AA==" }), true],
  ["ClinicLogo with a WebP preview", ClinicLogo, withMembers(logo, { previewDataUrl: "data:image/webp;base64,AA==" }), false],
  ["StagedFileView of 0 bytes", StagedFileView, withMembers(pdfFile, { outputBytes: 0 }), false],
  ["WhatsAppChallenge expiring in -1 s", WhatsAppChallenge, { challenge_id: ID, expires_in_seconds: -1, resend_after_seconds: 0, phone_hint: "" }, false],
  ["SessionView expiring in -1 s", SessionView, { user: { id: ID, fullName: null, crm: null, crmUf: null, rqe: null, specialty: null, role: "r" }, needsOnboarding: false, expiresInSeconds: -1 }, false],
  ["integer at 2^53 - 1", HistoryEntry, withMembers(historyEntry, { charged_cents: 9_007_199_254_740_991 }), true],
  ["integer at -(2^53 - 1)", HistoryEntry, withMembers(historyEntry, { charged_cents: -9_007_199_254_740_991 }), true],
  ["integer at 2^53", HistoryEntry, withMembers(historyEntry, { charged_cents: 9_007_199_254_740_992 }), false],
  ["ReportPdfHandle on the http form", ReportPdfHandle, withMembers(pdfHandle, { url: `http://sormavine-pdf.localhost/${ID}` }), true],
  ["ReportPdfHandle on another address", ReportPdfHandle, withMembers(pdfHandle, { url: `https://example.com/${ID}` }), false],
  ["ReportPdfHandle with an upper-case file name", ReportPdfHandle, withMembers(pdfHandle, { fileName: "laudo-ABC.pdf" }), false],
  ["ReportPdfHandle with a file name holding a slash", ReportPdfHandle, withMembers(pdfHandle, { fileName: "laudo-a/b.pdf" }), false],
  ["ReportPdfHandle named laudo-.pdf", ReportPdfHandle, withMembers(pdfHandle, { fileName: "laudo-.pdf" }), false],
  ["Patient born 2023-02-29", Patient, withMembers(patient, { birthdate: "2023-02-29" }), false],
  ["Patient born 2024-02-29", Patient, withMembers(patient, { birthdate: "2024-02-29" }), true],
  ["Patient created at a time without zone", Patient, withMembers(patient, { created_at: "2024-05-01T10:00:00" }), false],
  ["Patient created at 10:00-03:00", Patient, withMembers(patient, { created_at: "2024-05-01T10:00-03:00" }), true],
  ["Patient with a v4 id in upper case", Patient, withMembers(patient, { id: ID.toUpperCase() }), true],
  ["Training sample status of any text", Training, withMembers(training, { samples: [{ ...(training.samples as Json[])[0], status: "new" }] }), true],
];

describe("reply shapes", () => {
  it.each([...presence, ...extras, ...limits])("%s", (_name, shape, value, ok) => {
    const result = v.safeParse(shape, value);
    expect(result.success, JSON.stringify(result.issues?.map((i) => i.message))).toBe(ok);
  });

  it("fills defaults", () => {
    expect(v.parse(Clinic, without(clinic, "id", "label", "is_active"))).toMatchObject({ id: "", label: "", is_active: true });
    const parsed = v.parse(Profile, without(profile, "clinics", "signature_configured"));
    expect(parsed.clinics).toEqual([]);
    expect(parsed.signature_configured).toBe(false);
    expect(v.parse(CatalogResult, { schema, source: "bundle" }).schema.reports[0].clinical_defaults).toEqual({});
    expect(v.parse(ValidateReportInput, { context: {}, extracted: {}, conclusion_override: null, supersedes_report_id: null }).clinic_id).toBeNull();
  });

  it("keeps, drops or refuses undeclared members by policy", () => {
    expect(v.parse(Profile, withMembers(profile, { future: { a: 1 } }))).toHaveProperty("future", { a: 1 });
    const parsedTraining = v.parse(Training, withMembers(training, { extra: 1 }));
    expect(parsedTraining).not.toHaveProperty("extra");
    expect(parsedTraining.samples[0].contributions[0]).not.toHaveProperty("extra");
    expect(v.parse(SignatureDrawing, { strokes: [[{ x: 1, y: 2, t: 3 }]], extra: 1 })).toEqual({ strokes: [[{ x: 1, y: 2 }]] });
    expect(v.safeParse(ValidateReportInput, { context: {}, extracted: {}, conclusion_override: null, supersedes_report_id: null, extra: 1 }).success).toBe(false);
  });
});

describe("formats", () => {
  const uuids: [string, boolean][] = [
    [ID, true],
    [ID.toUpperCase(), true],
    ["00000000-0000-0000-0000-000000000000", true],
    ["ffffffff-ffff-ffff-ffff-ffffffffffff", true],
    ["FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true],
    ["5b0f6a4e-3c2d-1e1f-8a8b-7c6d5e4f3a21", true],
    ["5b0f6a4e-3c2d-8e1f-ba8b-7c6d5e4f3a21", true],
    ["5b0f6a4e-3c2d-0e1f-9a8b-7c6d5e4f3a21", false],
    ["5b0f6a4e-3c2d-9e1f-9a8b-7c6d5e4f3a21", false],
    ["5b0f6a4e-3c2d-4e1f-7a8b-7c6d5e4f3a21", false],
    ["5b0f6a4e-3c2d-4e1f-ca8b-7c6d5e4f3a21", false],
    ["5b0f6a4e3c2d4e1f9a8b7c6d5e4f3a21", false],
    [`{${ID}}`, false],
    [`${ID} `, false],
    ["5b0f6a4e-3c2d-4e1f-9a8b-7c6d5e4f3a2g", false],
  ];
  it.each(uuids)("UUID %s: %s", (value, ok) => expect(isUuid(value)).toBe(ok));

  const dates: [string, boolean][] = [
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2000-02-29", true],
    ["1900-02-29", false],
    ["2024-04-31", false],
    ["2024-12-31", true],
    ["2024-13-01", false],
    ["2024-00-10", false],
    ["2024-01-00", false],
    ["24-01-01", false],
    ["2024-1-01", false],
    ["2024-01-01T00:00:00Z", false],
    [" 2024-01-01", false],
  ];
  it.each(dates)("calendar date %s: %s", (value, ok) => expect(isCalendarDate(value)).toBe(ok));

  const dateTimes: [string, boolean][] = [
    ["2024-05-01T10:00:00Z", true],
    ["2024-05-01T10:00Z", true],
    ["2024-05-01T10:00-03:00", true],
    ["2024-05-01T23:59:59.123456+14:00", true],
    ["2024-05-01T10:00:00.+00:00", false],
    ["2024-05-01T10:00:00", false],
    ["2024-05-01T24:00:00Z", false],
    ["2024-05-01T10:60:00Z", false],
    ["2024-05-01T10:00:60Z", false],
    ["2024-05-01T10:00:00+24:00", false],
    ["2024-05-01T10:00:00+0300", false],
    ["2024-05-01t10:00:00z", false],
    ["2024-05-01 10:00:00Z", false],
    ["2023-02-29T10:00:00Z", false],
    ["2024-02-29T10:00:00Z", true],
  ];
  it.each(dateTimes)("date-time %s: %s", (value, ok) => expect(isDateTime(value)).toBe(ok));
});
