import * as v from "valibot";
import { describe, expect, it } from "vitest";
import { BootstrapResult, ClinicLogo, ReportPdfHandle, SessionView, StagedFileView, TrainingFile, WhatsAppChallenge } from ".";

// Read as raw text: the bytes are what both sides must agree on.
const golden = import.meta.glob<string>("../../../../tests/golden/*.json", { query: "?raw", import: "default", eager: true });
const files = Object.fromEntries(
  Object.entries(golden).map(([path, bytes]) => [path.slice(path.lastIndexOf("/") + 1), bytes]),
);

const shapeOf: Record<string, v.GenericSchema> = {
  session_view: SessionView,
  session_view_nulls: SessionView,
  bootstrap_authenticated: BootstrapResult,
  bootstrap_logged_out: BootstrapResult,
  bootstrap_secure_store_unavailable: BootstrapResult,
  whatsapp_challenge: WhatsAppChallenge,
  report_pdf_handle: ReportPdfHandle,
  report_pdf_handle_no_amounts: ReportPdfHandle,
  staged_file_view_image: StagedFileView,
  staged_file_view_pdf: StagedFileView,
  clinic_logo: ClinicLogo,
  training_file: TrainingFile,
};

describe("golden records of the native side", () => {
  it("has a shape for every file and a file for every shape", () => {
    expect(Object.keys(files).map((f) => f.replace(/\.json$/, "")).sort()).toEqual(Object.keys(shapeOf).sort());
  });

  it.each(Object.keys(files))("%s parses and serialises back to the same bytes", (file) => {
    const bytes = files[file];
    const parsed = v.safeParse(shapeOf[file.replace(/\.json$/, "")], JSON.parse(bytes));
    expect(parsed.issues).toBeUndefined();
    expect(JSON.stringify(parsed.output)).toBe(bytes);
  });
});
