// Issued reports: the stored PDF's handle, the history and a revision.
import * as v from "valibot";
import { Clinic } from "./account";
import { Patient } from "./patient";
import { anyMap, dateTime, integer, listOf, orNull, refuses, text, uuid } from "./primitives";

const PDF_FILE_NAME = /^laudo-[0-9a-f-]+\.pdf$/;

export const ReportPdfHandle = refuses({
  handle: uuid,
  url: v.pipe(
    text,
    v.check(
      (url) => url.startsWith("sormavine-pdf://localhost/") || url.startsWith("http://sormavine-pdf.localhost/"),
      "Expected an address of the local PDF scheme",
    ),
  ),
  reportId: uuid,
  fileName: v.pipe(text, v.regex(PDF_FILE_NAME)),
  chargedCents: orNull(integer),
  balanceCents: orNull(integer),
});

export const HistoryEntry = refuses({
  id: uuid,
  report_kind: orNull(text),
  ga_display: orNull(text),
  charged_cents: integer,
  month_sequence: orNull(integer),
  created_at: orNull(dateTime),
  supersedes: orNull(text),
  rectification: orNull(text),
  ruleset_version: orNull(text),
});

export const HistoryList = refuses({ reports: listOf(HistoryEntry) });

export const ReportRevision = refuses({
  report_id: uuid,
  report_kind: text,
  patient: Patient,
  context: anyMap,
  extracted: anyMap,
  conclusion_override: orNull(text),
  clinic: v.nullish(Clinic),
});

export type ReportPdfHandle = v.InferOutput<typeof ReportPdfHandle>;
export type HistoryEntry = v.InferOutput<typeof HistoryEntry>;
export type HistoryList = v.InferOutput<typeof HistoryList>;
export type ReportRevision = v.InferOutput<typeof ReportRevision>;
