import { describe, expect, it } from "vitest";
import text from "../../../public/report-schema.json?raw";
import {
  announceNewFields,
  clampFractionDigits,
  conditionalVisibleFields,
  displayText,
  fieldEntry,
  formatDecimalForDisplay,
  gestationalEntry,
  gestationalMessages,
  groupLayout,
  inputMaxWidthRem,
  shownGroupFields,
  visibilityKeys,
} from "./form";
import type { Field, SchemaContract } from "../shapes/report-schema";
import { field as fixtureField } from "../testing/review-fixtures";
import type { Issue } from "../shapes/validation";

const schema = JSON.parse(text) as SchemaContract;
const fields = new Map(schema.fields.map((field) => [field.key, field]));
const field = (key: string) => fields.get(key)!;
const group = (id: string) => schema.groups.find((g) => g.id === id)!;

const base: Field = fixtureField("x", { label: "X", input: "decimal" });
const mm2: Field = { ...base, unit: "mm", max_fraction_digits: 2, display_fraction_digits: 2 };
const whole: Field = { ...base, max_fraction_digits: 0 };
const bounded: Field = { ...base, input: "integer", integer_bounds: [4, 45] };
const integer: Field = { ...base, input: "integer" };

const issue = (severity: Issue["severity"], message: string, keys: string[], route = "review", field = keys[0] ?? ""): Issue => ({
  severity,
  field,
  message,
  source_id: "s",
  obligation_level: "required",
  applicability: "always",
  policy: "p",
  target: { route, field_keys: keys } as Issue["target"],
});

describe("typing into a field", () => {
  const sent = (value: unknown) => ({ ok: true, value });
  const refused = (message: string) => ({ ok: false, message });
  it.each<[string, Field, string, unknown]>([
    ["decimal comma, scaled to storage", field("mbv_mm"), "5,25", sent(52.5)],
    ["decimal point", field("mbv_mm"), "5.2", sent(52)],
    ["negative", mm2, "-3,5", sent(-3.5)],
    ["beyond the shown limit of 2", field("mbv_mm"), "5,255", refused("Use no máximo 2 casas decimais.")],
    ["beyond a limit of 1", { ...base, max_fraction_digits: 1 }, "1,25", refused("Use no máximo 1 casa decimal.")],
    ["beyond a limit of 0", whole, "1,5", refused("Use um número inteiro, sem casas decimais.")],
    ["mm with two digits", mm2, "45,123", refused("Use no máximo 2 casas decimais.")],
    ["a trailing point", mm2, "5.", refused("Complete o valor numérico.")],
    ["a trailing comma", mm2, "5,", refused("Complete o valor numérico.")],
    ["a lone minus", mm2, "-", refused("Complete o valor numérico.")],
    ["two commas", mm2, "1,2,3", refused("Use somente um valor numérico válido.")],
    ["a leading plus", mm2, "+1", refused("Use somente um valor numérico válido.")],
    ["inner spaces", mm2, "1 2", refused("Use somente um valor numérico válido.")],
    ["a number too large for a double", { ...base }, "9".repeat(400), refused("Use somente um valor numérico válido.")],
    ["blank removes", mm2, "   ", sent(undefined)],
    ["integer within bounds", bounded, "45", sent(45)],
    ["integer above bounds", bounded, "46", refused("Informe um valor entre 4 e 45.")],
    ["integer below bounds", bounded, "-1", refused("Informe um valor entre 4 e 45.")],
    ["integer with a fraction", integer, "4,5", refused("Use somente um valor numérico válido.")],
    ["integer beyond the safe range", integer, "12345678901234567890", refused("Use somente um valor numérico válido.")],
    ["the largest safe integer", integer, "9007199254740991", sent(9007199254740991)],
    ["text is sent as typed", { ...base, input: "text" }, "  nada  ", sent("  nada  ")],
    ["dates are sent as typed", field("exam_date_iso_extracted"), "2026-03-10", sent("2026-03-10")],
    ["an emptied date removes through the draft", field("exam_date_iso_extracted"), "", sent("")],
  ])("%s", (_, f, text, expected) => {
    expect(fieldEntry(f, text)).toEqual(expected);
  });

  it.each<[Field, number, string]>([
    [field("mbv_mm"), 52.5, "5,25"],
    [field("mbv_mm"), 52, "5,2"],
    [mm2, 45, "45,00"],
    [{ ...base, unit: "cm" }, 1234567.5, "1234567,5"],
    [{ ...base, unit: "mm", max_fraction_digits: 0 }, 12, "12"],
  ])("shows %s's %d as %s", (f, value, text) => {
    expect(formatDecimalForDisplay(f, value)).toBe(text);
    expect(displayText(f, value)).toBe(text);
  });

  it("shows nothing for no value and other values as their text", () => {
    expect(displayText(mm2, undefined)).toBe("");
    expect(displayText({ ...base, input: "boolean" }, true)).toBe("true");
    expect(displayText({ ...base, input: "text" }, "abc")).toBe("abc");
  });

  it.each([[-3, 0], [2.9, 2], [25, 20], [Number.NaN, 0]])("clamps %d fraction digits to %d", (n, clamped) => {
    expect(clampFractionDigits(n)).toBe(clamped);
  });
});

describe("the gestational-age inputs", () => {
  const weeks = field("ga_weeks_extracted");
  const days = field("ga_days_extracted");
  it.each<[Field, string, unknown]>([
    [weeks, "12", { ok: true, value: 12 }],
    [weeks, "3", { ok: false, message: "Informe um valor entre 4 e 45." }],
    [days, "7", { ok: false, message: "Informe um valor entre 0 e 6." }],
    [weeks, " 12", { ok: false, message: "Use somente um número inteiro válido." }],
    [weeks, "-", { ok: false, message: "Use somente um número inteiro válido." }],
    [weeks, "99999999999999999999", { ok: false, message: "Use somente um número inteiro válido." }],
    [days, "  ", { ok: true, value: undefined }],
  ])("%s: %j", (f, text, expected) => {
    expect(gestationalEntry(f, text)).toEqual(expected);
  });

  it("merges both fields' messages, local errors first, each text once", () => {
    const same = issue("error", "IG incoerente.", ["ga_weeks_extracted", "ga_days_extracted"]);
    expect(
      gestationalMessages([same, issue("warning", "Confira a DUM.", ["ga_weeks_extracted"])], [same, issue("info", "Nota.", ["ga_days_extracted"])], "Informe um valor entre 4 e 45.", null),
    ).toEqual({ errors: ["Informe um valor entre 4 e 45.", "IG incoerente."], warnings: ["Confira a DUM.", "Nota."] });
  });
});

describe("which fields a group shows", () => {
  const obstetric = schema.reports.find((r) => r.report_kind === "obstetrico2_tri")!;
  const keys = (id: string, values: Record<string, unknown>, revealed: string[] = [], issues: string[] = []) =>
    shownGroupFields(group(id), fields, { values: values as never, primaryKeys: obstetric.primary_field_keys, revealedKeys: revealed, visibilityKeys: issues }).map((f) => f.key);

  it("shows primary fields, fields with values, and conditional fields whose rules hold", () => {
    expect(keys("metadata", { dating_source: "informed" })).toEqual([
      "exam_date_iso_extracted",
      "numero_fetos",
      "dating_source",
      "ga_weeks_extracted",
      "ga_days_extracted",
    ]);
    // Dating by an earlier exam: the gestational age goes, the earlier exam's fields come.
    expect(keys("metadata", { dating_source: "previous_ultrasound" })).toEqual(
      expect.arrayContaining(["dating_ultrasound_date_iso"]),
    );
    expect(keys("metadata", { dating_source: "previous_ultrasound" })).not.toContain("ga_weeks_extracted");
  });

  it("shows a reason field only when opened or named, while its measurement is missing, or when it has a value", () => {
    expect(keys("biometry", {})).toEqual(["bpd", "hc", "ac", "fl"]);
    expect(keys("biometry", {}, ["bpd_unavailable_reason"])).toEqual(["bpd", "bpd_unavailable_reason", "hc", "ac", "fl"]);
    expect(keys("biometry", {}, [], ["hc_unavailable_reason"])).toEqual(["bpd", "hc", "hc_unavailable_reason", "ac", "fl"]);
    expect(keys("biometry", { bpd: 50 }, ["bpd_unavailable_reason"])).not.toContain("bpd_unavailable_reason");
    expect(keys("biometry", { bpd: 50, bpd_unavailable_reason: "other" })).toContain("bpd_unavailable_reason");
  });

  it("one half of the gestational age shows both", () => {
    const g = { id: "g", title: "G", symbol: "", field_keys: ["ga_days_extracted", "ga_weeks_extracted", "missing"] };
    const shown = shownGroupFields(g, fields, { values: { dating_source: "previous_ultrasound", ga_days_extracted: 3 }, primaryKeys: [], revealedKeys: [], visibilityKeys: [] });
    expect(shown.map((f) => f.key)).toEqual(["ga_days_extracted", "ga_weeks_extracted"]);
  });

  it("issue keys: requirement keys without a reason first, then shown review issues", () => {
    const requirement = [issue("error", "a", ["bpd_unavailable_reason", "hc"]), issue("error", "b", ["fl"], "identity"), issue("info", "c", ["ac"])];
    const shown = [issue("warning", "d", ["bpd_unavailable_reason", "mbv_mm"])];
    expect(visibilityKeys(requirement, shown, fields)).toEqual(["hc", "bpd_unavailable_reason", "mbv_mm"]);
  });
});

describe("layout", () => {
  it.each([
    ["metadata", "dating"],
    ["first_trimester", "first_trimester"],
    ["biometry", "plain"],
  ])("%s lays out as %s", (id, layout) => {
    expect(groupLayout(group(id))).toBe(layout);
  });

  it.each<[Partial<Field>, number | null]>([
    [{ key: "numero_fetos", input: "integer" }, 5],
    [{ key: "exam_date_iso_extracted", input: "date" }, 11],
    [{ input: "date" }, 11],
    [{ input: "integer" }, 6],
    [{ input: "decimal" }, 8],
    [{ input: "boolean" }, 16],
    [{ input: "text" }, 16],
    [{ input: "long_text" }, null],
    [{ input: "options", options: [{ value: "a", label: "x".repeat(12), detail: null }] }, 11],
    [{ input: "options", options: [{ value: "a", label: "x".repeat(20), detail: null }] }, 14],
    [{ input: "options", options: [{ value: "a", label: "x".repeat(30), detail: null }] }, 18],
    [{ input: "options", options: [{ value: "a", label: "x".repeat(31), detail: null }] }, 20],
  ])("%j is at most %s rem wide", (over, width) => {
    expect(inputMaxWidthRem({ ...base, ...over } as Field)).toBe(width);
  });
});

describe("announcing fields that appear", () => {
  const groups = [group("metadata")];
  const visible = (values: Record<string, unknown>) => conditionalVisibleFields(groups, fields, values as never);

  it("keeps the first list as baseline, waits out a pending calculation, then names the new ones", () => {
    let step = announceNewFields(null, visible({ dating_source: "informed" }), "current");
    expect(step.text).toBe("");
    step = announceNewFields(step.baseline, visible({ dating_source: "previous_ultrasound" }), "pending");
    expect(step.text).toBe("");
    step = announceNewFields(step.baseline, visible({ dating_source: "previous_ultrasound" }), "current");
    expect(step.text).toMatch(/^Novos campos disponíveis: .+\.$/);
    expect(step.text).toContain(field("dating_ultrasound_date_iso").label);
    expect(announceNewFields(step.baseline, visible({ dating_source: "previous_ultrasound" }), "current").text).toBe("");
  });
});
