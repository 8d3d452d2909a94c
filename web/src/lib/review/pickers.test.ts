import { describe, expect, it } from "vitest";
import text from "../../../public/report-schema.json?raw";
import { addableFieldSections, conclusionWithTemplate, groupPathologyTemplates } from "./pickers";
import { pathologyTemplatesForKind } from "./search";
import { isFieldOfferable } from "./visibility";
import type { SchemaContract } from "../shapes/report-schema";

const schema = JSON.parse(text) as SchemaContract;
const fields = new Map(schema.fields.map((field) => [field.key, field]));
const report = schema.reports.find((r) => r.report_kind === "obstetrico2_tri")!;
const groups = report.group_ids.map((id) => schema.groups.find((g) => g.id === id)!);

describe("the add-information picker", () => {
  const addable = (values: Record<string, unknown>, added: string[] = []) => (key: string) =>
    isFieldOfferable(fields.get(key)!, values as never, report.primary_field_keys, added);

  it("offers optional fields under their groups, searched without accents or case", () => {
    const all = addableFieldSections(groups, fields, addable({ dating_source: "informed" }), "");
    const offered = all.flatMap((s) => s.fields.map((f) => f.key));
    expect(offered).not.toContain("bpd"); // primary
    expect(offered).not.toContain("ga_weeks_extracted"); // appears by its own rule
    expect(offered).toContain("bpd_unavailable_reason"); // explains a missing measurement
    const sought = addableFieldSections(groups, fields, addable({}), "CIRCUNFERENCIA cefalica");
    expect(sought.flatMap((s) => s.fields.map((f) => f.label))).toEqual(["Motivo para circunferência cefálica não obtida"]);
    expect(addableFieldSections(groups, fields, addable({}), "zzzz")).toEqual([]);
  });

  it("stops offering a reason once its measurement has a value, and what was added", () => {
    const offered = (values: Record<string, unknown>, added: string[] = []) =>
      addableFieldSections(groups, fields, addable(values, added), "").flatMap((s) => s.fields.map((f) => f.key));
    expect(offered({ bpd: 50 })).not.toContain("bpd_unavailable_reason");
    expect(offered({}, ["bpd_unavailable_reason"])).not.toContain("bpd_unavailable_reason");
  });
});

describe("the pathology picker", () => {
  const templates = pathologyTemplatesForKind(schema, "obstetrico2_tri");

  it("groups matches by category in Brazilian order, labels sorted inside", () => {
    const sections = groupPathologyTemplates(templates, "");
    const categories = sections.map((s) => s.category);
    expect(categories).toEqual([...categories].sort(new Intl.Collator("pt-BR").compare));
    for (const s of sections) expect(s.templates.map((t) => t.label)).toEqual(s.templates.map((t) => t.label).sort(new Intl.Collator("pt-BR").compare));
    expect(sections.reduce((n, s) => n + s.templates.length, 0)).toBe(templates.length);
    expect(groupPathologyTemplates(templates, "nada disso existe")).toEqual([]);
    expect(pathologyTemplatesForKind(schema, "tireoide")).toEqual([]);
  });

  it("finds a template by a label typed without accents", () => {
    const first = templates[0];
    const plain = first.label.normalize("NFD").replace(/\p{Diacritic}/gu, "").toUpperCase();
    expect(groupPathologyTemplates(templates, plain).flatMap((s) => s.templates)).toContain(first);
  });

  it.each([
    [null, "Texto."],
    ["   ", "Texto."],
    [" Exame normal. ", "Exame normal.\nTexto."],
  ])("conclusion %j with a template becomes %j", (conclusion, expected) => {
    expect(conclusionWithTemplate(conclusion, { description_template: "  Texto.  " })).toBe(expected);
  });
});
