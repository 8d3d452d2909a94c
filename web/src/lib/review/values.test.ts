import { describe, expect, it } from "vitest";
import {
  applyDerivedValues,
  hasValue,
  mapIssuesByField,
  setExtractedValue,
  syncContextFromExtracted,
  valueOrNothing,
} from "./values";
import { ISSUE } from "../testing/fixtures";
import type { DerivedValue } from "../shapes/exam-files";

describe("hasValue", () => {
  it.each([
    [null, false],
    [undefined, false],
    ["", false],
    ["   ", false],
    ["  NULL  ", false],
    ["(null)", false],
    ["<null>", false],
    ["NaN", false],
    ["None", false],
    ["nil", false],
    ["Undefined", false],
    ["  N/A  ", true],
    ["0", true],
    [0, true],
    [false, true],
    [[], true],
    [{}, true],
  ])("%j → %s", (value, expected) => {
    expect(hasValue(value)).toBe(expected);
  });

  it("valueOrNothing keeps the value untrimmed", () => {
    expect(valueOrNothing("  7 ")).toBe("  7 ");
    expect(valueOrNothing(" null ")).toBeUndefined();
  });
});

describe("setExtractedValue and the dating source", () => {
  const base = {
    ga_weeks_extracted: 20,
    ga_days_extracted: 3,
    dating_ultrasound_date_iso: "2026-05-01",
    dating_ultrasound_ga_weeks: 8,
    dating_ultrasound_ga_days: 1,
  };

  it.each([
    ["previous_ultrasound", ["ga_weeks_extracted", "ga_days_extracted"]],
    ["informed", ["dating_ultrasound_date_iso", "dating_ultrasound_ga_weeks", "dating_ultrasound_ga_days"]],
    ["lmp", []],
  ])("%s removes %j", (source, removed) => {
    const next = setExtractedValue(base, "dating_source", source);
    for (const key of Object.keys(base)) expect(Object.hasOwn(next, key)).toBe(!removed.includes(key));
    expect(base.ga_weeks_extracted).toBe(20);
  });

  it("an empty value removes the key", () => {
    expect(setExtractedValue({ a: 1, b: 2 }, "a", " none ")).toEqual({ b: 2 });
  });

  it("pruned gestational age disappears from the context too", () => {
    const values = setExtractedValue({ ga_weeks_extracted: 20, ga_days_extracted: 1 }, "dating_source", "previous_ultrasound");
    const context = syncContextFromExtracted({ ga_weeks: 20, ga_days: 1, technical: { route: ["x"] } }, values);
    expect(context).toEqual({ technical: { route: ["x"] } });
  });
});

describe("applyDerivedValues and mapIssuesByField", () => {
  const derived = (field: string, value: unknown): DerivedValue => ({
    rule_id: "r",
    field,
    value,
    premises: [],
    source_id: "s",
    rationale: "",
  });

  it("fills empty fields only, the first derived value winning", () => {
    const values = { a: 1, b: "" };
    const next = applyDerivedValues(values, [derived("a", 9), derived("b", null), derived("b", 2), derived("b", 3), derived("", 4)]);
    expect(next).toEqual({ a: 1, b: 2 });
    expect(values).toEqual({ a: 1, b: "" });
  });

  it("maps every named key to its issues in order", () => {
    const second = { ...ISSUE, message: "outro", target: { route: "review", field_keys: ["ccn", "dbp"] } };
    const map = mapIssuesByField([ISSUE, second] as never);
    expect(map.get("ccn")?.map((issue) => issue.message)).toEqual(["Informe o CCN.", "outro"]);
    expect(map.get("dbp")).toHaveLength(1);
  });
});
