// Staged exam files and what the service reads from them.
import * as v from "valibot";
import {
  any,
  anyMap,
  keeps,
  listOf,
  nonEmptyText,
  oneOf,
  orNull,
  positiveInteger,
  refuses,
  text,
  uuid,
} from "./primitives";

const jpegPreview = v.pipe(
  text,
  v.check((url) => url.startsWith("data:image/jpeg;base64,"), "Expected a JPEG data URL"),
);

// Every member is written for both kinds; the other kind's members are null.
// The variant itself refuses anything that is not an object with a known kind.
export const StagedFileView = v.variant("kind", [
  v.looseObject({
    id: uuid,
    fileName: text,
    outputBytes: positiveInteger,
    kind: v.literal("image"),
    width: positiveInteger,
    height: positiveInteger,
    pageCount: v.null(),
    previewDataUrl: jpegPreview,
  }),
  v.looseObject({
    id: uuid,
    fileName: text,
    outputBytes: positiveInteger,
    kind: v.literal("pdf"),
    width: v.null(),
    height: v.null(),
    pageCount: positiveInteger,
    previewDataUrl: v.null(),
  }),
]);

export const ExtractionNotice = refuses({
  kind: oneOf(["discarded", "invalid", "converted", "rounded", "unreadable"]),
  field: nonEmptyText,
  message: nonEmptyText,
});

export const CalculationStatus = keeps({ code: text, message: v.nullish(text) });

const Premise = keeps({ field: text, value: any });

export const DerivedValue = keeps({
  rule_id: text,
  field: text,
  value: any,
  premises: listOf(Premise),
  source_id: text,
  rationale: text,
});

export const WorksheetReading = keeps({
  context: anyMap,
  extracted: anyMap,
  extraction_proof: nonEmptyText,
  extraction_notices: v.optional(listOf(ExtractionNotice)),
  fmf: orNull(anyMap),
  calculation_status: CalculationStatus,
  derived_values: v.optional(listOf(DerivedValue)),
  derivation_ruleset_version: v.optional(text),
});

export const Recalculation = keeps({
  context: anyMap,
  fmf: orNull(anyMap),
  calculation_status: CalculationStatus,
  derived_values: v.optional(listOf(DerivedValue)),
  derivation_ruleset_version: v.optional(text),
});

export type StagedFileView = v.InferOutput<typeof StagedFileView>;
export type ExtractionNotice = v.InferOutput<typeof ExtractionNotice>;
export type CalculationStatus = v.InferOutput<typeof CalculationStatus>;
export type DerivedValue = v.InferOutput<typeof DerivedValue>;
export type WorksheetReading = v.InferOutput<typeof WorksheetReading>;
export type Recalculation = v.InferOutput<typeof Recalculation>;
