import { describe, expect, it } from "vitest";
import { bannerNotices, mergeWorksheetReading, type MergeBase } from "./readings";
import { MARIA, field, testSchema } from "../testing/review-fixtures";
import type { WorksheetReading } from "../shapes/exam-files";

const schema = testSchema();
// Another kind's OCR key, to be reported as unexpected.
schema.fields.push(field("figado_extra"));

const base = (changes: Partial<MergeBase> = {}): MergeBase => ({
  context: { report_kind: "obstetrico", patient_id: MARIA.id, technical: {}, exam_date_iso: "2026-12-16" },
  extracted: { exam_date_iso_extracted: "2026-12-16" },
  defaultedKeys: ["exam_date_iso_extracted"],
  authoredKeys: [],
  ...changes,
});

const reading = (extracted: Record<string, unknown>, changes: Partial<WorksheetReading> = {}): WorksheetReading => ({
  context: { served: true },
  extracted,
  extraction_proof: "  proof  ",
  fmf: { ga_display: "20s" },
  calculation_status: { code: "ready" },
  ...changes,
});

describe("mergeWorksheetReading", () => {
  it("keeps OCR values, reports unexpected ones and skips manual-only keys", () => {
    const merged = mergeWorksheetReading(
      base(),
      reading({ bpd: 48, notes_manual: "typed only", figado: "normal", figado_extra: "x", measurements_original_text: "DBP 48", lmp_iso_extracted: null }),
      schema,
      "obstetrico",
      MARIA,
      false,
    );
    expect(merged.extracted).toMatchObject({ bpd: 48, lmp_iso_extracted: null });
    expect(merged.extracted).not.toHaveProperty("notes_manual");
    expect(merged.extractedOriginal).not.toHaveProperty("notes_manual");
    expect(merged.unexpectedOriginalKeys).toEqual(["figado", "figado_extra"]);
    expect(Object.isFrozen(merged.extractedOriginal)).toBe(true);
    expect(merged).toMatchObject({ extractionProof: "proof", displayContext: { served: true }, fmf: { ga_display: "20s" }, extractionNotices: [], derivedValues: [] });
  });

  it.each([
    ["a defaulted date survives a reading without one", {}, "2026-12-16", true],
    ["a date read replaces the default", { exam_date_iso_extracted: "2026-12-10" }, "2026-12-10", false],
  ])("%s", (_, extracted, date, defaulted) => {
    const merged = mergeWorksheetReading(base(), reading(extracted), schema, "obstetrico", MARIA, false);
    expect(merged.extracted.exam_date_iso_extracted).toBe(date);
    expect(merged.defaultedKeys.includes("exam_date_iso_extracted")).toBe(defaulted);
    expect(merged.context.exam_date_iso).toBe(date);
  });

  it("the physician's values win, a cleared value stays cleared", () => {
    const snapshot = base({ extracted: { bpd: 50 }, authoredKeys: ["bpd", "lmp_iso_extracted"], defaultedKeys: [] });
    const merged = mergeWorksheetReading(snapshot, reading({ bpd: 48, lmp_iso_extracted: "2026-07-01" }), schema, "obstetrico", MARIA, false);
    expect(merged.extracted.bpd).toBe(50);
    expect(merged.extracted).not.toHaveProperty("lmp_iso_extracted");
  });

  it("gestational age from the reading's context, unless the dating source prunes it", () => {
    const context = { ga_weeks: 20, ga_days: 4 };
    const fromContext = mergeWorksheetReading(base(), reading({}, { context }), schema, "obstetrico", MARIA, false);
    expect(fromContext.extracted).toMatchObject({ ga_weeks_extracted: 20, ga_days_extracted: 4 });
    expect(fromContext.defaultedKeys).toEqual(["exam_date_iso_extracted", "ga_days_extracted", "ga_weeks_extracted"]);

    const authoredSource = base({ extracted: { dating_source: "previous_ultrasound" }, authoredKeys: ["dating_source", "ga_weeks_extracted", "ga_days_extracted"] });
    const pruned = mergeWorksheetReading(authoredSource, reading({ ga_weeks_extracted: 30 }, { context }), schema, "obstetrico", MARIA, false);
    expect(pruned.extracted).not.toHaveProperty("ga_weeks_extracted");
    expect(pruned.defaultedKeys).not.toContain("ga_weeks_extracted");
  });

  it("a reading for a chosen patient keeps the patient's identity and warns", () => {
    const merged = mergeWorksheetReading(base(), reading({ patient_name_extracted: "Ana", patient_cpf_extracted: "999" }), schema, "obstetrico", MARIA, false);
    expect(merged.extracted).toMatchObject({ patient_name_extracted: MARIA.full_name, patient_cpf_extracted: MARIA.cpf });
    expect(merged.patientIdentityWarnings).toHaveLength(2);
    expect(merged.unexpectedOriginalKeys).toEqual([]);
  });

  it("for a new patient the identity read fills what the physician did not type", () => {
    const snapshot = base({ extracted: { patient_name_extracted: "Ana Typed" }, authoredKeys: ["patient_name_extracted"] });
    const merged = mergeWorksheetReading(
      snapshot,
      reading({ patient_name_extracted: "Ana Read", patient_cpf_extracted: "123", patient_birthdate_iso_extracted: "" }),
      schema,
      "obstetrico",
      MARIA,
      true,
    );
    expect(merged.extracted).toMatchObject({ patient_name_extracted: "Ana Typed", patient_cpf_extracted: "123" });
    expect(merged.extracted).not.toHaveProperty("patient_birthdate_iso_extracted");
    expect(merged.context).toMatchObject({ patient_name: "Ana Typed", patient_cpf: "123" });
    expect(merged.patientIdentityWarnings).toEqual([]);
  });

  it("fails for a kind missing from the catalog", () => {
    expect(() => mergeWorksheetReading(base(), reading({}), schema, "mamas", MARIA, false)).toThrow("Modalidade ausente do catálogo.");
  });

  it("shows discarded, invalid and unreadable notices only", () => {
    const notices = (["converted", "discarded", "rounded", "invalid", "unreadable"] as const).map((kind) => ({ kind, field: "bpd", message: kind }));
    expect(bannerNotices(notices).map((notice) => notice.kind)).toEqual(["discarded", "invalid", "unreadable"]);
  });
});
