// Validation of a report: the issues the service reports and the wrapper's own input check.
import * as v from "valibot";
import { anyMap, boolean, keeps, listOf, oneOf, orNull, refuses, text, uuid, withDefault } from "./primitives";
import { DerivedValue } from "./exam-files";

export const IssueTarget = keeps({
  route: oneOf(["review", "patient", "profile", "clinic", "global"]),
  field_keys: listOf(text),
});

export const Issue = keeps({
  severity: oneOf(["info", "warning", "error"]),
  field: text,
  message: text,
  source_id: text,
  obligation_level: text,
  applicability: text,
  policy: text,
  target: IssueTarget,
});

export const IssueList = listOf(Issue);

export const ValidationResult = keeps({
  ready: boolean,
  issues: IssueList,
  derived_values: v.optional(listOf(DerivedValue)),
  derivation_ruleset_version: v.optional(text),
});

export const ValidateReportInput = refuses({
  context: anyMap,
  extracted: anyMap,
  conclusion_override: orNull(text),
  supersedes_report_id: orNull(uuid),
  clinic_id: withDefault(orNull(uuid), () => null),
});

export type IssueTarget = v.InferOutput<typeof IssueTarget>;
export type Issue = v.InferOutput<typeof Issue>;
export type ValidationResult = v.InferOutput<typeof ValidationResult>;
export type ValidateReportInput = v.InferInput<typeof ValidateReportInput>;
