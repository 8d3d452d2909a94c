// A small report schema and records for the review engine's tests.
import type { Clinic } from "../shapes/account";
import type { Field, Report, SchemaContract } from "../shapes/report-schema";
import type { Patient } from "../shapes/patient";
import type { StagedFileView } from "../shapes/exam-files";

export function field(key: string, extra: Partial<Field> = {}): Field {
  return {
    key,
    label: key,
    unit: null,
    input: "text",
    options: [],
    capture_policy: "ocr_allowed",
    help: null,
    max_fraction_digits: null,
    display_fraction_digits: null,
    display_unit: null,
    display_scale: null,
    boolean_true_label: null,
    boolean_false_label: null,
    integer_bounds: null,
    reason_for: null,
    ...extra,
  };
}

function report(kind: string, title: string, extra: Partial<Report>): Report {
  return {
    report_kind: kind,
    title,
    subtitle: "",
    symbol: "",
    window_label: title,
    requires_gestational_context: false,
    group_ids: [],
    primary_field_keys: [],
    clinical_defaults: {},
    reference_setting_keys: [],
    technical_indication: { visible: true, required: false, label: "Indicação", help: "", default_value: "rotina", options: [] },
    technical_defaults: { route: ["abdominal"], transducer: ["convexo"] },
    ...extra,
  };
}

export function testSchema(): SchemaContract {
  return {
    schema_version: "test",
    pathology_catalog: {
      version: "1",
      max_findings: 5,
      max_description_chars: 500,
      validation_messages: { too_many_findings: "a", description_required: "b", description_too_long: "c" },
      templates: [],
    },
    categories: [],
    reports: [
      report("obstetrico", "Obstétrico 2º/3º trim.", {
        requires_gestational_context: true,
        group_ids: ["dating", "biometry"],
        primary_field_keys: ["bpd"],
        clinical_defaults: { numero_fetos: 1, dating_source: "informed", ga_weeks_extracted: 20, not_a_field: "x" },
        reference_setting_keys: ["efw_reference", "doppler_reference", "without_default"],
      }),
      report("abdome", "Abdome total", { group_ids: ["abdomen"], primary_field_keys: ["figado"] }),
    ],
    groups: [
      {
        id: "dating",
        title: "Datação",
        symbol: "",
        field_keys: [
          "exam_date_iso_extracted",
          "lmp_iso_extracted",
          "ga_weeks_extracted",
          "ga_days_extracted",
          "dating_source",
          "dating_ultrasound_date_iso",
          "dating_ultrasound_ga_weeks",
          "dating_ultrasound_ga_days",
          "numero_fetos",
        ],
      },
      { id: "biometry", title: "Biometria", symbol: "", field_keys: ["bpd", "bpd_reason", "notes_manual"] },
      { id: "abdomen", title: "Abdome", symbol: "", field_keys: ["figado", "exam_date_iso_extracted"] },
    ],
    fields: [
      field("exam_date_iso_extracted", { input: "date" }),
      field("lmp_iso_extracted", { input: "date" }),
      field("ga_weeks_extracted", { input: "integer" }),
      field("ga_days_extracted", { input: "integer" }),
      field("dating_source", { input: "options", capture_policy: "manual_only" }),
      field("dating_ultrasound_date_iso", { input: "date" }),
      field("dating_ultrasound_ga_weeks", { input: "integer" }),
      field("dating_ultrasound_ga_days", { input: "integer" }),
      field("numero_fetos", { input: "integer", default_value: 2 }),
      field("bpd", { input: "decimal" }),
      field("bpd_reason", { reason_for: "bpd", visible_when: [{ op: "absent", field: "bpd" }] }),
      field("notes_manual", { capture_policy: "manual_only" }),
      field("figado", { default_value: 0 }),
    ],
    default_references: { efw_reference: "hadlock", doppler_reference: "fmf", other: "x" },
    reference_settings: [],
    exam_technical: { routes: [], transducers: [], transducer_help: "" },
  };
}

export const MARIA: Patient = {
  id: "3f2b8a1e-4c6d-4e8f-9a0b-1c2d3e4f5a6b",
  full_name: "Maria José da Silva",
  cpf: "123.456.789-09",
  birthdate: "1990-04-12",
  created_at: "2026-01-01T00:00:00Z",
  updated_at: "2026-01-01T00:00:00Z",
};

export function clinic(id: string, extra: Partial<Clinic> = {}): Clinic {
  return {
    id,
    label: id,
    is_active: true,
    name: `Clínica ${id}`,
    address: "",
    phone: "",
    whatsapp: null,
    email: null,
    website: null,
    cnpj: null,
    has_logo: false,
    report_retention_years: 20,
    ...extra,
  };
}

let fileCounter = 0;
/** A staged PDF view with a fresh id. */
export function stagedFile(outputBytes = 1000): StagedFileView {
  fileCounter += 1;
  const id = `00000000-0000-4000-8000-${String(fileCounter).padStart(12, "0")}`;
  return { id, fileName: `exame-${fileCounter}.pdf`, outputBytes, kind: "pdf", width: null, height: null, pageCount: 1, previewDataUrl: null };
}
