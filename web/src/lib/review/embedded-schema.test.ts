import * as v from "valibot";
import { describe, expect, it } from "vitest";
import { SchemaContract } from "../shapes/report-schema";
import { MARIA } from "../testing/review-fixtures";
import { allowedKeys, buildDraft, buildGenerateReportInput, findReport, placeholderPatient } from "./draft";
import { mergeWorksheetReading } from "./readings";
import { isFieldOfferable, isFieldShownInForm, isFieldVisible, isReasonFieldNeeded } from "./visibility";

// A missing file fails the import rather than skipping the check.
import text from "../../../public/report-schema.json?raw";

describe("the review engine over the embedded schema", () => {
  const schema = v.parse(SchemaContract, JSON.parse(text));

  it("drafts, shows, merges a reading and emits every report kind", () => {
    expect(schema.reports.length).toBeGreaterThan(0);
    for (const report of schema.reports) {
      for (const patient of [placeholderPatient(), MARIA]) {
        const draft = buildDraft(schema, report.report_kind, patient, {}, null, null);
        const keys = allowedKeys(schema, findReport(schema, report.report_kind));
        let shown = 0;
        for (const field of schema.fields.filter((item) => keys.has(item.key))) {
          isFieldVisible(field, draft.extracted);
          isReasonFieldNeeded(field, draft.extracted);
          isFieldOfferable(field, draft.extracted, report.primary_field_keys, []);
          if (isFieldShownInForm(field, draft.extracted, report.primary_field_keys, [], [])) shown += 1;
        }
        expect(shown, report.report_kind).toBeGreaterThan(0);
        expect(draft.extracted.exam_date_iso_extracted, report.report_kind).toMatch(/^\d{4}-\d{2}-\d{2}$/);
        const merged = mergeWorksheetReading(
          { ...draft, authoredKeys: [] },
          { context: draft.context, extracted: draft.extracted, extraction_proof: "p", fmf: null, calculation_status: { code: "ready" } },
          schema,
          report.report_kind,
          patient,
          patient.id !== MARIA.id,
        );
        expect(merged.unexpectedOriginalKeys, report.report_kind).toEqual([]);
        const input = buildGenerateReportInput(draft, merged.context, merged.extracted, "e", null, null, merged.extractedOriginal, "p", null);
        expect(JSON.parse(JSON.stringify(input)).context.report_kind).toBe(report.report_kind);
      }
    }
  });
});
