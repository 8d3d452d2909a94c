import { describe, expect, it } from "vitest";
import { projectFmfAnnotations, resultsSections, resultsWarnings } from "./fmf";

describe("projectFmfAnnotations", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>, Record<string, unknown>]>([
    ["nothing for null-like members", { bpd: "x", trimester1: [], doppler: null }, {}, {}],
    ["biometry out of range: one limitation only", { bpd: { out_of_range: " Fora da faixa ", percentile_label: "p50", classification: "AIG" } },
      { bpd: [{ kind: "limitation", text: "Fora da faixa" }] }, {}],
    ["biometry in range", { fl: { out_of_range: "  ", percentile_label: "p50", classification: "AIG" } },
      { fl: [{ kind: "percentile", text: "p50" }, { kind: "classification", text: "AIG" }] }, {}],
    ["first trimester", { trimester1: { crl: { ga_by_crl_display: "12s 3d", out_of_range: "Fora" }, ys_reference_note: "Nota", osso_nasal: "Presente" } },
      { crl: [{ kind: "labeled_value", label: "IG pelo CCN", value: "12s 3d" }, { kind: "limitation", text: "Fora" }], ys_mm: [{ kind: "information", text: "Nota" }] },
      { fmf_screening: [{ kind: "classification", text: "Presente" }] }],
    ["nuchal translucency", { trimester1: { nt: { description: "Normal", p95_mm: 3.456, referral_threshold_mm: 3.5 } } },
      { tn_mm: [
        { kind: "classification", text: "Normal" },
        { kind: "labeled_value", label: "p95", value: "3,46 mm" },
        { kind: "labeled_value", label: "Encaminhamento a partir de", value: "3,5 mm" },
      ] }, {}],
    ["p95 suppressed", { trimester1: { nt: { p95_display_suppressed: true, p95_mm: 3, referral_threshold_mm: Number.NaN } } }, {}, {}],
    ["morphology", { morphology2: { cisterna_magna_description: "Normal" } }, { cisterna_magna_mm: [{ kind: "information", text: "Normal" }] }, {}],
    ["doppler, duplicates once", { doppler: { umbilical: { communication: { classification: "Normal", interpretation: "A", recommendation: "A", limitation: "L" }, percentile_label: "p40", out_of_range: "L", compatibility_warning: "C" } } },
      { ip_umbilical: [
        { kind: "classification", text: "Normal" },
        { kind: "information", text: "A" },
        { kind: "limitation", text: "L" },
        { kind: "percentile", text: "p40" },
        { kind: "limitation", text: "C" },
      ] }, {}],
    ["fluid by index", { la_classification: { method_used: "amniotic_fluid_index", label: "Normal", method_label: "ILA", value_used_display: "12,0", value_used_unit: "cm" } },
      { ila: [{ kind: "classification", text: "Normal" }, { kind: "labeled_value", label: "ILA", value: "12,0 cm" }] }, {}],
    ["fluid by pocket without unit", { la_classification: { method_used: "single_deepest_pocket", label: "Normal", method_label: "MBV", value_used_display: "5" } },
      { mbv_mm: [{ kind: "classification", text: "Normal" }] }, {}],
    ["fluid by an unknown method", { la_classification: { method_used: "x", fallback_reason: "Sem método" }, placenta_classificacao: "Grau I" }, {},
      { amniotic_fluid: [{ kind: "limitation", text: "Sem método" }], placenta: [{ kind: "classification", text: "Grau I" }] }],
  ])("%s", (_, fmf, fields, groups) => {
    expect(projectFmfAnnotations(fmf)).toEqual({ fields, groups });
  });

  it("null projects nothing", () => {
    expect(projectFmfAnnotations(null)).toEqual({ fields: {}, groups: {} });
  });
});

describe("resultsSections", () => {
  it("builds the sections in order, skipping empty ones", () => {
    const sections = resultsSections({
      ga_display: " 20s 1d ",
      ga_by_biometry_note: "Nota",
      dpp_iso: "2027-05-03",
      dpp_unavailable_reason: "ignored",
      trimester1: { dating: { source_label: "DUM", description: "Nota" }, notes: ["Nota", "Outra", 3] },
      efw: { efw_grams: 1234.6, out_of_range: "Fora", percentile_label: "p10", reference: "Hadlock" },
      growth_adequacy: {},
      doppler: {
        uterine_mean: { measured_pi: 1.2345, communication: { limitation: "Limite" }, out_of_range: "Limite" },
        cpr: { value: 1.5 },
        summary: "Resumo",
      },
      references: [{ module: "PFE", choice: "Hadlock", citation: "Hadlock 1991" }, "x", { module: "Só módulo" }],
      boundaries: ["morfologia", " ", "colo"],
    });
    expect(sections).toEqual([
      {
        title: "Datação",
        rows: [
          { label: "Idade gestacional determinada para o exame", value: "20s 1d" },
          { label: "Data provável do parto", value: "03/05/2027" },
          { label: "Datação adotada", value: "DUM" },
        ],
        notes: ["Nota", "Outra"],
        warnings: [],
      },
      { title: "Peso fetal estimado", rows: [{ label: "Peso calculado", value: "1.235 g" }], notes: ["Hadlock"], warnings: ["Fora"] },
      {
        title: "Síntese do Doppler",
        rows: [
          { label: "IP médio das artérias uterinas", value: "1,23" },
          { label: "Relação cerebroplacentária", value: "1,5" },
        ],
        notes: ["Resumo"],
        warnings: ["Limite"],
      },
      {
        title: "Referências e limites",
        rows: [{ label: "PFE", value: "Hadlock" }],
        notes: ["Hadlock 1991", "O laudo não avalia: morfologia · colo"],
        warnings: [],
      },
    ]);
  });

  it.each([
    ["an unreadable due date is written as it is", { dpp_iso: "em breve" }, { rows: [{ label: "Data provável do parto", value: "em breve" }], warnings: [] }],
    ["a section with only a warning is kept", { dpp_unavailable_reason: "Sem DUM" }, { rows: [], warnings: ["Sem DUM"] }],
  ])("%s", (_, fmf, expected) => {
    expect(resultsSections(fmf)).toEqual([{ title: "Datação", notes: [], ...expected }]);
  });

  it("no result has no sections; warnings are read apart", () => {
    expect(resultsSections(null)).toEqual([]);
    expect(resultsSections({ efw: "x", doppler: {} })).toEqual([]);
    expect(resultsWarnings({ warnings: ["A", " ", "A", 2] })).toEqual(["A"]);
  });
});
