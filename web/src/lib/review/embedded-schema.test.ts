import * as v from "valibot";
import { describe, expect, it } from "vitest";
import { SchemaContract } from "../shapes/report-schema";
import { MARIA } from "../testing/review-fixtures";
import { allowedKeys, buildDraft, buildGenerateReportInput, findReport, placeholderPatient } from "./draft";
import { isFieldOfferable, isFieldShownInForm, isFieldVisible, isReasonFieldNeeded } from "./visibility";

const embedded = import.meta.glob<string>("../../../public/report-schema.json", { query: "?raw", import: "default", eager: true });
const text = Object.values(embedded)[0];

describe.runIf(text !== undefined)("the review engine over the embedded schema", () => {
  const schema = v.parse(SchemaContract, JSON.parse(text!));

  it("drafts, shows and emits every report kind", () => {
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
        const input = buildGenerateReportInput(draft, draft.context, draft.extracted, "e", null, null, draft.extractedOriginal, null, null);
        expect(JSON.parse(JSON.stringify(input)).context.report_kind).toBe(report.report_kind);
      }
    }
  });
});
