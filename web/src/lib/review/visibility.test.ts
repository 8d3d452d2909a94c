import { describe, expect, it } from "vitest";
import { isFieldOfferable, isFieldShownInForm, isFieldVisible, isReasonFieldNeeded } from "./visibility";

const visibleWith = (visible_when: unknown, values: Record<string, unknown>) =>
  isFieldVisible({ key: "x", visible_when }, values);

describe("visible_when", () => {
  const outside = { op: "number_outside", field: "bcf", min: 120, max: 180 };
  const datingAbsentOrInformed = {
    any_of: [
      { op: "absent", field: "dating_source" },
      { op: "equals", field: "dating_source", value: "informed" },
    ],
  };

  it.each([
    // The seven operations.
    ["equals holds", { op: "equals", field: "a", value: "x" }, { a: "x" }, true],
    ["equals compares JSON texts", { op: "equals", field: "a", value: 1 }, { a: "1" }, false],
    ["equals on an empty field", { op: "equals", field: "a", value: "x" }, {}, false],
    ["equals with a null value never holds", { op: "equals", field: "a", value: null }, { a: "x" }, false],
    ["equals compares objects", { op: "equals", field: "a", value: { b: [1] } }, { a: { b: [1] } }, true],
    ["not_equals holds", { op: "not_equals", field: "a", value: "x" }, { a: "y" }, true],
    ["not_equals on an empty field", { op: "not_equals", field: "a", value: "x" }, { a: " null " }, false],
    ["not_equals on the same value", { op: "not_equals", field: "a", value: "x" }, { a: "x" }, false],
    ["present", { op: "present", field: "a" }, { a: 0 }, true],
    ["present on a null-like text", { op: "present", field: "a" }, { a: "nan" }, false],
    ["absent", { op: "absent", field: "a" }, { a: "" }, true],
    ["absent on a value", { op: "absent", field: "a" }, { a: false }, false],
    ["number_outside below", outside, { bcf: 110 }, true],
    ["number_outside above", outside, { bcf: 190 }, true],
    ["number_outside at min", outside, { bcf: 120 }, false],
    ["number_outside at max", outside, { bcf: 180 }, false],
    ["number_outside on a text", outside, { bcf: "190" }, false],
    ["number_outside on an empty field", outside, {}, false],
    ["number_above", { op: "number_above", field: "a", value: 3 }, { a: 3.5 }, true],
    ["number_above at the value", { op: "number_above", field: "a", value: 3 }, { a: 3 }, false],
    ["any_field_in", { op: "any_field_in", fields: ["a", "b"], values: ["y", 2] }, { a: "x", b: 2 }, true],
    ["any_field_in without a match", { op: "any_field_in", fields: ["a", 7], values: ["2"] }, { a: 2 }, false],
    ["any_field_in ignores empty fields", { op: "any_field_in", fields: ["a"], values: ["null"] }, { a: "null" }, false],
    // any_of.
    ["any_of with the field empty", datingAbsentOrInformed, {}, true],
    ["any_of with informed", datingAbsentOrInformed, { dating_source: "informed" }, true],
    ["any_of with another source", datingAbsentOrInformed, { dating_source: "previous_ultrasound" }, false],
    ["an empty any_of hides", { any_of: [] }, {}, false],
    ["any_of holds on a malformed member", { any_of: [{ op: "nope" }] }, {}, true],
    // Malformed conditions never hide.
    ["an unknown op", { op: "between", field: "a" }, {}, true],
    ["an op that is not a text", { op: 3, field: "a" }, {}, true],
    ["a list element", [{ op: "present", field: "a" }], {}, true],
    ["a number element", 4, {}, true],
    ["a null element", null, {}, true],
    ["a field that is not a text", { op: "present", field: 3 }, {}, true],
    ["equals without a value member", { op: "equals", field: "a" }, {}, true],
    ["not_equals without a value member", { op: "not_equals", field: "a" }, {}, true],
    ["number_outside without numbers", { op: "number_outside", field: "a", min: "1", max: 2 }, {}, true],
    ["number_above without a number", { op: "number_above", field: "a", value: null }, {}, true],
    ["any_field_in without lists", { op: "any_field_in", fields: "a", values: ["x"] }, {}, true],
  ])("%s", (_, element, values, expected) => {
    expect(visibleWith([element], values)).toBe(expected);
  });

  it("every element must hold; no list, null or an empty list is visible", () => {
    const present = { op: "present", field: "a" };
    expect(visibleWith([present, { op: "absent", field: "b" }], { a: 1, b: 2 })).toBe(false);
    expect(visibleWith([present, { op: "absent", field: "b" }], { a: 1 })).toBe(true);
    for (const list of [undefined, null, []]) expect(visibleWith(list, {})).toBe(true);
  });
});

describe("form rules", () => {
  const conditional = { key: "c", visible_when: [{ op: "present", field: "p" }] };
  const reason = { key: "r", reason_for: "m", visible_when: [{ op: "absent", field: "m" }] };
  const plain = { key: "u" };
  const plainReason = { key: "pr", reason_for: "m" };
  const none: string[] = [];

  it.each([
    ["a filled field", plain, { u: 1 }, none, none, none, true],
    ["an unconditional field that is not primary", plain, {}, none, none, none, false],
    ["an unconditional primary field", plain, {}, ["u"], none, none, true],
    ["a visible conditional field", conditional, { p: 1 }, none, none, none, true],
    ["a hidden conditional field", conditional, {}, none, none, none, false],
    ["a hidden conditional field even when added", conditional, {}, none, ["c"], ["c"], false],
    ["a visible reason field is not shown by itself", reason, {}, none, none, none, false],
    ["a visible reason field that was added", reason, {}, none, ["r"], none, true],
    ["a visible reason field named by an issue", reason, {}, none, none, ["r"], true],
    ["a conditional primary field is shown only by its condition", conditional, {}, ["c"], none, none, false],
  ])("shown: %s", (_, f, values, primary, added, issues, expected) => {
    expect(isFieldShownInForm(f, values, primary, added, new Set(issues))).toBe(expected);
  });

  it.each([
    ["an unconditional empty field", plain, {}, none, none, true],
    ["a primary field", plain, {}, ["u"], none, false],
    ["an added field", plain, {}, none, ["u"], false],
    ["a filled field", plain, { u: 2 }, none, none, false],
    ["a visible reason field", reason, {}, none, none, true],
    ["a reason field whose measurement is filled", plainReason, { m: 3 }, none, none, false],
    ["a hidden reason field", reason, { m: "x" }, none, none, false],
    ["a visible conditional field without reason_for", conditional, { p: 1 }, none, none, false],
  ])("offerable: %s", (_, f, values, primary, added, expected) => {
    expect(isFieldOfferable(f, values, primary, added)).toBe(expected);
  });

  it.each([
    ["no reason_for", plain, {}, none, true],
    ["measurement empty", plainReason, {}, none, true],
    ["measurement filled", plainReason, { m: 1 }, none, false],
    ["measurement and reason filled", plainReason, { m: 1, pr: "x" }, none, true],
    ["forced", plainReason, { m: 1 }, ["pr"], true],
  ])("reason needed: %s", (_, f, values, forced, expected) => {
    expect(isReasonFieldNeeded(f, values, forced)).toBe(expected);
  });
});
