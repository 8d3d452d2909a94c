import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  buildDraft,
  buildGenerateReportInput,
  identityWarnings,
  initialReportContext,
  isPlaceholderPatient,
  placeholderPatient,
  rectificationLabel,
  todayInSaoPaulo,
} from "./draft";
import { MARIA, clinic, testSchema } from "../testing/review-fixtures";

const schema = testSchema();
// 23:30 of 16 December in São Paulo, when UTC has already turned.
const LATE_EVENING = new Date("2026-12-17T02:30:00Z");

describe("todayInSaoPaulo", () => {
  it.each([
    ["2026-12-17T02:30:00Z", "2026-12-16"],
    ["2026-12-17T03:00:00Z", "2026-12-17"],
    ["2026-01-01T02:59:59Z", "2025-12-31"],
  ])("%s → %s", (moment, day) => {
    expect(todayInSaoPaulo(new Date(moment))).toBe(day);
  });

  it("an invalid moment gives empty parts", () => {
    expect(todayInSaoPaulo(new Date(Number.NaN))).toBe("--");
  });
});

describe("buildDraft", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(LATE_EVENING);
  });
  afterEach(() => vi.useRealTimers());

  it("a new draft of the placeholder patient", () => {
    const draft = buildDraft(schema, "obstetrico", placeholderPatient(), { efw_reference: "intergrowth" }, null, null);
    // Clinical defaults win over a field's default_value; keys outside the report's groups are left out;
    // informed dating prunes nothing here and today is the date in São Paulo.
    expect(draft.extracted).toEqual({
      numero_fetos: 1,
      dating_source: "informed",
      ga_weeks_extracted: 20,
      exam_date_iso_extracted: "2026-12-16",
    });
    expect(draft.defaultedKeys).toEqual(["dating_source", "exam_date_iso_extracted", "ga_weeks_extracted", "numero_fetos"]);
    expect(draft.context).toEqual({
      report_kind: "obstetrico",
      patient_id: "00000000-0000-0000-0000-000000000000",
      technical: { indication: "rotina", indication_other: null, route: ["abdominal"], transducer: ["convexo"] },
      references: { efw_reference: "intergrowth", doppler_reference: "fmf" },
      exam_date_iso: "2026-12-16",
      ga_weeks: 20,
    });
    // A setting with neither a preference nor a default is left out, not sent as undefined.
    expect(Object.keys(draft.context.references as object)).toEqual(["efw_reference", "doppler_reference"]);
    expect(isPlaceholderPatient(draft.patient)).toBe(true);
    expect(Object.isFrozen(draft.extractedOriginal)).toBe(true);
    expect(draft).toMatchObject({ requiresGestationalContext: true, rectification: null, fmf: null, attachments: [] });
  });

  it("a chosen patient's identity goes to the values and the context", () => {
    const draft = buildDraft(schema, "abdome", { ...MARIA, cpf: "  " }, {}, null, null);
    expect(draft.extracted).toMatchObject({
      patient_name_extracted: "Maria José da Silva",
      patient_birthdate_iso_extracted: "1990-04-12",
      figado: 0,
    });
    expect(draft.extracted).not.toHaveProperty("patient_cpf_extracted");
    expect(draft.context).toMatchObject({ patient_id: MARIA.id, patient_name: "Maria José da Silva", patient_birthdate_iso: "1990-04-12" });
    expect(draft.context).not.toHaveProperty("patient_cpf");
    expect(draft.requiresGestationalContext).toBe(false);
  });

  it("the dating source prunes defaults and unmarks them", () => {
    const withPrevious = structuredClone(schema);
    withPrevious.reports[0].clinical_defaults = { dating_source: "previous_ultrasound", ga_weeks_extracted: 20 };
    const draft = buildDraft(withPrevious, "obstetrico", MARIA, {}, null, null);
    expect(draft.extracted).not.toHaveProperty("ga_weeks_extracted");
    expect(draft.context).not.toHaveProperty("ga_weeks");
    expect(draft.defaultedKeys).toEqual(["dating_source", "exam_date_iso_extracted", "numero_fetos"]);
  });

  it("a rectification restores the revision without defaults or today's date", () => {
    const restoredClinic = clinic("a1b2c3d4-0000-4000-8000-000000000001");
    const draft = buildDraft(
      schema,
      "obstetrico",
      MARIA,
      {},
      { reportID: "r-1", reportKind: "obstetrico", kind: null },
      {
        context: {
          report_kind: "old",
          service_member: { kept: true },
          exam_date_iso: "2026-03-02",
          lmp_iso: "null",
          ga_weeks: 21,
          references: { efw_reference: "hadlock" },
        },
        extracted: { bpd: 48, not_allowed: 1, lmp_iso_extracted: "", ga_weeks_extracted: 22 },
        conclusionOverride: "Gestação tópica.",
        clinic: restoredClinic,
      },
    );
    expect(draft.extracted).toEqual({
      bpd: 48,
      ga_weeks_extracted: 22,
      exam_date_iso_extracted: "2026-03-02",
      patient_name_extracted: MARIA.full_name,
      patient_cpf_extracted: MARIA.cpf,
      patient_birthdate_iso_extracted: MARIA.birthdate,
    });
    expect(draft.defaultedKeys).toEqual([]);
    expect(draft.context).toMatchObject({ report_kind: "obstetrico", service_member: { kept: true }, ga_weeks: 22, patient_id: MARIA.id });
    expect(draft.context).not.toHaveProperty("lmp_iso");
    expect(draft).toMatchObject({ conclusionOverride: "Gestação tópica.", restoredClinic, rectification: { reportID: "r-1", kind: null } });
  });

  it("fails for a kind missing from the catalog", () => {
    expect(() => buildDraft(schema, "mamas", MARIA, {}, null, null)).toThrow("Modalidade ausente do catálogo.");
    expect(() => initialReportContext(schema, "mamas", MARIA, {})).toThrow("Modalidade ausente do catálogo.");
  });
});

describe("identityWarnings", () => {
  it.each([
    ["the same person written otherwise", { patient_name_extracted: "  MARIA  JOSE da silva ", patient_cpf_extracted: "12345678909", patient_birthdate_iso_extracted: "1990-04-12T00:00:00" }, []],
    ["nothing read", { patient_name_extracted: " ", patient_cpf_extracted: null }, []],
    [
      "everything differs",
      { patient_name_extracted: " Ana Souza ", patient_cpf_extracted: "111.111.111-11", patient_birthdate_iso_extracted: "1991-04-12" },
      [
        "A planilha parece trazer o nome “Ana Souza”, diferente da paciente selecionada.",
        "O CPF lido na planilha difere do cadastro selecionado.",
        "A data de nascimento lida na planilha difere do cadastro selecionado.",
      ],
    ],
  ])("%s", (_, values, warnings) => {
    expect(identityWarnings(values, MARIA)).toEqual(warnings);
  });

  const CPF_DIFFERS = ["O CPF lido na planilha difere do cadastro selecionado."];
  it.each([
    ["a CPF read for a patient without one differs", "1", null, CPF_DIFFERS],
    ["a twelfth digit makes the CPF read differ", "123.456.789-090", "123.456.789-09", CPF_DIFFERS],
    ["the same digits written otherwise agree", " 123 456 789 09 ", "123.456.789-09", []],
    ["a text without digits agrees with a patient without a CPF", "não informado", null, []],
    ["a text without digits differs from a patient's CPF", "não informado", "123.456.789-09", CPF_DIFFERS],
  ])("%s", (_, read, cpf, warnings) => {
    expect(identityWarnings({ patient_cpf_extracted: read }, { ...MARIA, cpf })).toEqual(warnings);
  });
});

describe("buildGenerateReportInput", () => {
  const context = { report_kind: "obstetrico", patient_id: MARIA.id };
  const values = { bpd: 48 };
  const original = { bpd: 47 };

  it("a new report carries the reading's proof, members in order", () => {
    const input = buildGenerateReportInput({ rectification: null }, context, values, "e-1", "  Normal. ", null, original, "proof", "c-1");
    expect(Object.keys(input)).toEqual([
      "emission_id",
      "context",
      "extracted",
      "extracted_original",
      "extraction_proof",
      "conclusion_override",
      "supersedes_report_id",
      "rectification",
      "clinic_id",
    ]);
    expect(input).toEqual({
      emission_id: "e-1",
      context,
      extracted: values,
      extracted_original: original,
      extraction_proof: "proof",
      conclusion_override: "Normal.",
      supersedes_report_id: null,
      rectification: null,
      clinic_id: "c-1",
    });
    expect(input.context).not.toBe(context);
  });

  it.each([
    ["a rectification never carries the reading", { reportID: "r-9", reportKind: "obstetrico", kind: "adendo" as const }, "proof"],
    ["a new report without proof", null, null],
  ])("%s", (_, rectification, proof) => {
    const input = buildGenerateReportInput({ rectification }, context, values, "e-1", " ", "adendo", original, proof, null);
    expect(input).toMatchObject({ extracted_original: null, extraction_proof: null, conclusion_override: null, clinic_id: null });
    expect(input.supersedes_report_id).toBe(rectification?.reportID ?? null);
    expect(input.rectification).toBe(rectification ? "adendo" : null);
  });

  it("labels of the rectification kinds", () => {
    expect(["adendo", "correcao", "retratacao", null, "x"].map(rectificationLabel)).toEqual([
      "Adendo",
      "Correção",
      "Retratação",
      "Retificação",
      "Retificação",
    ]);
  });
});
