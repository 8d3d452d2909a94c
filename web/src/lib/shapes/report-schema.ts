// The report schema as the page reads it.
import * as v from "valibot";
import {
  absentOrNull,
  any,
  anyMap,
  boolean,
  integer,
  keeps,
  listOf,
  nonEmptyText,
  nonNegativeInteger,
  number,
  oneOf,
  orNull,
  positiveInteger,
  refuses,
  text,
  textMap,
  withDefault,
} from "./primitives";

export const PathologyTemplate = refuses({
  id: nonEmptyText,
  label: nonEmptyText,
  category: nonEmptyText,
  report_kinds: v.pipe(listOf(text), v.minLength(1)),
  search_terms: listOf(text),
  description_template: nonEmptyText,
  required_tokens: listOf(text),
  status_field: orNull(text),
  deprecated: boolean,
});

export const PathologyCatalog = refuses({
  version: nonEmptyText,
  max_findings: positiveInteger,
  max_description_chars: positiveInteger,
  validation_messages: refuses({
    too_many_findings: nonEmptyText,
    description_required: nonEmptyText,
    description_too_long: nonEmptyText,
  }),
  templates: listOf(PathologyTemplate),
});

export const Category = keeps({ id: text, title: text, subtitle: text, report_kinds: listOf(text) });

export const Group = keeps({ id: text, title: text, symbol: text, field_keys: listOf(text) });

export const OptionItem = keeps({ value: text, label: text, detail: absentOrNull(text) });

export const TechnicalIndication = keeps({
  visible: boolean,
  required: boolean,
  label: nonEmptyText,
  help: text,
  default_value: orNull(text),
  options: listOf(OptionItem),
});

export const TechnicalDefaults = keeps({ route: listOf(text), transducer: listOf(text) });

export const Report = keeps({
  report_kind: text,
  title: text,
  subtitle: text,
  symbol: text,
  window_label: text,
  requires_gestational_context: boolean,
  group_ids: listOf(text),
  primary_field_keys: listOf(text),
  clinical_defaults: withDefault(anyMap, () => ({})),
  reference_setting_keys: listOf(text),
  technical_indication: TechnicalIndication,
  technical_defaults: TechnicalDefaults,
});

export const Field = keeps({
  key: text,
  compact_label: absentOrNull(text),
  label: text,
  unit: orNull(text),
  input: oneOf(["boolean", "date", "decimal", "integer", "long_text", "options", "text"]),
  options: listOf(OptionItem),
  capture_policy: oneOf(["ocr_allowed", "manual_only"]),
  help: orNull(text),
  max_fraction_digits: orNull(nonNegativeInteger),
  display_fraction_digits: orNull(nonNegativeInteger),
  display_unit: orNull(text),
  display_scale: orNull(number),
  boolean_true_label: orNull(text),
  boolean_false_label: orNull(text),
  integer_bounds: orNull(v.strictTuple([integer, integer])),
  reason_for: orNull(text),
  default_value: absentOrNull(integer),
  visible_when: absentOrNull(listOf(any)),
});

export const ReferenceSetting = keeps({
  key: text,
  label: text,
  help: text,
  default_value: text,
  options: listOf(OptionItem),
  depends_on: any,
});

export const ExamTechnical = keeps({
  routes: listOf(OptionItem),
  transducers: listOf(OptionItem),
  transducer_help: text,
});

export const SchemaContract = keeps({
  schema_version: text,
  pathology_catalog: PathologyCatalog,
  categories: listOf(Category),
  reports: listOf(Report),
  groups: listOf(Group),
  fields: listOf(Field),
  default_references: textMap,
  reference_settings: listOf(ReferenceSetting),
  exam_technical: ExamTechnical,
});

export const CatalogResult = keeps({ schema: SchemaContract, source: oneOf(["network", "bundle"]) });

export type PathologyTemplate = v.InferOutput<typeof PathologyTemplate>;
export type PathologyCatalog = v.InferOutput<typeof PathologyCatalog>;
export type Category = v.InferOutput<typeof Category>;
export type Group = v.InferOutput<typeof Group>;
export type OptionItem = v.InferOutput<typeof OptionItem>;
export type TechnicalIndication = v.InferOutput<typeof TechnicalIndication>;
export type TechnicalDefaults = v.InferOutput<typeof TechnicalDefaults>;
export type Report = v.InferOutput<typeof Report>;
export type Field = v.InferOutput<typeof Field>;
export type ReferenceSetting = v.InferOutput<typeof ReferenceSetting>;
export type ExamTechnical = v.InferOutput<typeof ExamTechnical>;
export type SchemaContract = v.InferOutput<typeof SchemaContract>;
export type CatalogResult = v.InferOutput<typeof CatalogResult>;
