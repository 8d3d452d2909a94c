// The review controller's services backed by the native commands.
import {
  builderMeasurements,
  discardWorksheetFile,
  generateReport,
  pickWorksheetFiles,
  processWorksheet,
  recalculateReport,
  resolveReviewPatient,
  validateReport,
} from "../commands/commands";
import type { ReviewServices } from "./controller";

export function commandReviewServices(): Required<ReviewServices> {
  return {
    recalculate: (context, extracted) => recalculateReport({ context, extracted }),
    validate: (context, extracted, conclusion, rectifiedReportID, clinicID) =>
      validateReport({
        context,
        extracted,
        conclusion_override: conclusion,
        supersedes_report_id: rectifiedReportID,
        clinic_id: clinicID,
      }),
    resolvePatient: (input) => resolveReviewPatient(input),
    pickAdditional: (heldIDs) => pickWorksheetFiles(heldIDs),
    processAdditional: (ids, context) => processWorksheet(ids, context),
    discardAdditional: (id) => discardWorksheetFile(id),
    builderMeasurements: (report_kind, extracted, styleGuide) =>
      builderMeasurements({ report_kind, extracted, style_guide: styleGuide ?? null }),
    generate: (input) => generateReport(input),
  };
}
