// Which fields a form shows and offers. A schema condition that cannot be
// read never hides a field: hiding a field the physician needs is worse than
// showing one too many.
import { containsKey, hasValue, isJsonObject, sameJson, type JsonObject, type KeyCollection } from "./values";

/** The members of a schema field these rules read. */
export type VisibilityField = { key: string; visible_when?: unknown; reason_for?: string | null };

const OPERATIONS = new Set(["equals", "not_equals", "present", "absent", "number_outside", "number_above", "any_field_in"]);

const isNumber = (value: unknown): value is number => typeof value === "number";
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function conditionHolds(condition: unknown, values: Readonly<JsonObject>): boolean {
  if (!isJsonObject(condition) || typeof condition.op !== "string" || !OPERATIONS.has(condition.op)) return true;
  const op = condition.op;
  if (op === "any_field_in") {
    const { fields, values: accepted } = condition;
    if (!Array.isArray(fields) || !Array.isArray(accepted)) return true;
    return fields.some(
      (key) =>
        typeof key === "string" &&
        hasValue(values[key]) &&
        accepted.some((candidate) => sameJson(values[key], candidate)),
    );
  }
  if (typeof condition.field !== "string") return true;
  const value = values[condition.field];
  switch (op) {
    case "equals":
      if (!Object.hasOwn(condition, "value")) return true;
      return hasValue(value) && sameJson(value, condition.value);
    case "not_equals":
      if (!Object.hasOwn(condition, "value")) return true;
      return hasValue(value) && !sameJson(value, condition.value);
    case "present":
      return hasValue(value);
    case "absent":
      return !hasValue(value);
    case "number_outside":
      if (!isNumber(condition.min) || !isNumber(condition.max)) return true;
      return isFiniteNumber(value) && (value < condition.min || value > condition.max);
    default: // number_above
      if (!isNumber(condition.value)) return true;
      return isFiniteNumber(value) && value > condition.value;
  }
}

function elementHolds(element: unknown, values: Readonly<JsonObject>): boolean {
  if (!isJsonObject(element)) return true;
  if (Object.hasOwn(element, "any_of") && Array.isArray(element.any_of))
    return element.any_of.some((condition) => conditionHolds(condition, values));
  return conditionHolds(element, values);
}

function conditions(field: VisibilityField): unknown[] {
  return Array.isArray(field.visible_when) ? field.visible_when : [];
}

export function isConditionalField(field: VisibilityField): boolean {
  return conditions(field).length > 0;
}

export function isFieldVisible(field: VisibilityField, values: Readonly<JsonObject>): boolean {
  return conditions(field).every((element) => elementHolds(element, values));
}

export function isFieldShownInForm(
  field: VisibilityField,
  values: Readonly<JsonObject>,
  primaryKeys: KeyCollection,
  addedKeys: KeyCollection,
  issueKeys: KeyCollection,
): boolean {
  if (hasValue(values[field.key])) return true;
  const conditional = isConditionalField(field);
  const visible = !conditional || isFieldVisible(field, values);
  if (conditional && visible && !hasValue(field.reason_for)) return true;
  if (!conditional && containsKey(primaryKeys, field.key)) return true;
  return visible && (containsKey(addedKeys, field.key) || containsKey(issueKeys, field.key));
}

export function isFieldOfferable(
  field: VisibilityField,
  values: Readonly<JsonObject>,
  primaryKeys: KeyCollection,
  addedKeys: KeyCollection,
): boolean {
  if (containsKey(primaryKeys, field.key) || containsKey(addedKeys, field.key)) return false;
  if (hasValue(values[field.key]) || !isReasonFieldNeeded(field, values)) return false;
  return !isConditionalField(field) || (isFieldVisible(field, values) && hasValue(field.reason_for));
}

/** A reason field explains a missing measurement; it is needed while that measurement is empty. */
export function isReasonFieldNeeded(
  field: VisibilityField,
  values: Readonly<JsonObject>,
  forcedKeys: KeyCollection = [],
): boolean {
  if (typeof field.reason_for !== "string" || field.reason_for === "" || containsKey(forcedKeys, field.key)) return true;
  return !hasValue(values[field.reason_for]) || hasValue(values[field.key]);
}
