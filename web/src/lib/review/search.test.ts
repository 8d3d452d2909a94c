import { describe, expect, it } from "vitest";
import { filterReportsByTitle, normalizeSearchText, searchFields, searchPathologyTemplates } from "./search";
import type { PathologyTemplate } from "../shapes/report-schema";

const titles = [
  "Obstétrico 3º trim.",
  "Obstétrico 2º/3º trim.",
  "Obstétrico com Doppler 2º/3º trim.",
  "Morfológico 1º trim.",
  "Abdome total",
].map((title) => ({ title }));

const template = (label: string, search_terms: string[] = []): PathologyTemplate => ({
  id: label,
  label,
  category: "Gestação",
  report_kinds: ["obstetrico"],
  search_terms,
  description_template: "x",
  required_tokens: [],
  status_field: null,
  deprecated: false,
});

describe("catalog searches", () => {
  it("normalises accents, case and outer blanks", () => {
    expect(normalizeSearchText("  ÚTERO Retrovertido ")).toBe("utero retrovertido");
  });

  it("the picker keeps titles holding every word", () => {
    expect(filterReportsByTitle(titles, " obst  3º ").map((r) => r.title)).toEqual([
      "Obstétrico 3º trim.",
      "Obstétrico 2º/3º trim.",
      "Obstétrico com Doppler 2º/3º trim.",
    ]);
    expect(filterReportsByTitle(titles, "   ")).toHaveLength(5);
    expect(filterReportsByTitle(titles, "mama")).toEqual([]);
  });

  it("the pathology search looks for the whole query as one run", () => {
    const templates = [template("Obst 3º alterado"), template("Obstétrico", ["3º trimestre"]), template("Outro", ["obst 3º"])];
    expect(searchPathologyTemplates(templates, "obst 3º").map((t) => t.label)).toEqual(["Obst 3º alterado", "Outro"]);
    expect(searchPathologyTemplates(templates, " ")).toHaveLength(3);
  });

  it("the field search reads key, label and help", () => {
    const fields = [
      { key: "ila", label: "Índice de líquido", help: null },
      { key: "bpd", label: "DBP", help: "Diâmetro biparietal" },
    ];
    expect(searchFields(fields, "indice").map((f) => f.key)).toEqual(["ila"]);
    expect(searchFields(fields, "DIAMETRO").map((f) => f.key)).toEqual(["bpd"]);
    expect(searchFields(fields, "ila").map((f) => f.key)).toEqual(["ila"]);
  });
});
