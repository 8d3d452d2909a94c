// Building blocks of the reply shapes. Every check here is plain code: the
// page's policy forbids compiling checkers at run time.
import * as v from "valibot";
import { isRealDay } from "../calendar";

export type JsonObject = { [key: string]: unknown };

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A JSON object: valibot's object checks alone would let an array through. */
const jsonObject = v.custom<JsonObject>(isJsonObject, "Expected a JSON object");

type Entries = v.ObjectEntries;

/** A shape that keeps members it does not declare. */
export function keeps<E extends Entries>(entries: E) {
  return v.pipe(jsonObject, v.looseObject(entries));
}

/** A shape that removes members it does not declare. */
export function drops<E extends Entries>(entries: E) {
  return v.pipe(jsonObject, v.object(entries));
}

/** A shape that fails on any member it does not declare. */
export function refuses<E extends Entries>(entries: E) {
  return v.pipe(jsonObject, v.strictObject(entries));
}

export const text = v.string();
export const nonEmptyText = v.pipe(v.string(), v.minLength(1));
export const boolean = v.boolean();
/** A whole number that a double holds exactly. */
export const integer = v.pipe(v.number(), v.safeInteger());
export const nonNegativeInteger = v.pipe(v.number(), v.safeInteger(), v.minValue(0));
export const positiveInteger = v.pipe(v.number(), v.safeInteger(), v.minValue(1));
export const number = v.pipe(v.number(), v.finite());
/** Any JSON value, null included; the member must still be present. */
export const any = v.any();

export function mapOf<T extends v.GenericSchema>(value: T) {
  return v.pipe(jsonObject, v.record(v.string(), value));
}
export const anyMap = mapOf(v.any());
export const textMap = mapOf(v.string());

export function listOf<T extends v.GenericSchema>(item: T) {
  return v.array(item);
}

export function oneOf<const T extends readonly string[]>(options: T) {
  return v.picklist(options);
}

/** 8-4-4-4-12 hex digits with a version digit 1 to 8 and an RFC variant; nil and max pass too. */
const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const NIL_UUID = "00000000-0000-0000-0000-000000000000";
const MAX_UUID = "ffffffff-ffff-ffff-ffff-ffffffffffff";

export function isUuid(value: string): boolean {
  return UUID_PATTERN.test(value) || value === NIL_UUID || value.toLowerCase() === MAX_UUID;
}
export const uuid = v.pipe(v.string(), v.check(isUuid, "Expected a UUID"));

const DATE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATE_TIME_PATTERN =
  /^(\d{4})-(\d{2})-(\d{2})T(?:[01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d+)?)?(?:Z|[+-](?:[01]\d|2[0-3]):[0-5]\d)$/;

function namesRealDay(match: RegExpExecArray | null): boolean {
  return match !== null && isRealDay(Number(match[1]), Number(match[2]), Number(match[3]));
}

export function isCalendarDate(value: string): boolean {
  return namesRealDay(DATE_PATTERN.exec(value));
}

export function isDateTime(value: string): boolean {
  return namesRealDay(DATE_TIME_PATTERN.exec(value));
}

export const calendarDate = v.pipe(v.string(), v.check(isCalendarDate, "Expected a calendar date"));
export const dateTime = v.pipe(v.string(), v.check(isDateTime, "Expected a date-time with a zone"));

/** Presence kinds of a member. */
export const orNull = v.nullable;
export const optional = <T extends v.GenericSchema>(schema: T) => v.optional(schema);
export const absentOrNull = <T extends v.GenericSchema>(schema: T) => v.nullish(schema);
export function withDefault<T extends v.GenericSchema>(schema: T, fallback: () => v.InferOutput<T>) {
  return v.optional(schema, fallback as never);
}
