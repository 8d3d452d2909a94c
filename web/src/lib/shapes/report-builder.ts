// Texts the service composes for the report builder.
import * as v from "valibot";
import { drops, nonEmptyText, text } from "./primitives";

export const BuilderConclusion = drops({ body: nonEmptyText });
export const BuilderMeasurements = drops({ text });

export type BuilderConclusion = v.InferOutput<typeof BuilderConclusion>;
export type BuilderMeasurements = v.InferOutput<typeof BuilderMeasurements>;
