// Training samples and the learned style guide.
import * as v from "valibot";
import { drops, integer, listOf, number, orNull, text, uuid } from "./primitives";

export const TrainingContribution = drops({
  purpose: text,
  key: text,
  value: text,
  variant: text,
  page: integer,
  region: listOf(number),
});

export const TrainingSample = drops({
  id: uuid,
  status: text,
  mime_type: text,
  summary: text,
  contributions: listOf(TrainingContribution),
  questions: listOf(text),
});

export const Training = drops({
  id: orNull(uuid),
  report_kind: text,
  revision: integer,
  guide: orNull(text),
  samples: listOf(TrainingSample),
});

// Declared in the order the native side writes the members.
export const TrainingFile = drops({ base64: text, mime_type: text });

export type TrainingContribution = v.InferOutput<typeof TrainingContribution>;
export type TrainingSample = v.InferOutput<typeof TrainingSample>;
export type Training = v.InferOutput<typeof Training>;
export type TrainingFile = v.InferOutput<typeof TrainingFile>;
