// One wrapper per command the interface calls, with the argument object the
// native side reads and the shape its reply is checked against.
import * as v from "valibot";
import {
  BuilderConclusion,
  BuilderMeasurements,
  Clinic,
  ClinicLogo,
  HistoryList,
  Patient,
  PatientList,
  PreferencesResult,
  Profile,
  Recalculation,
  ReportPdfHandle,
  ReportRevision,
  ResolvedPatient,
  SignatureDrawing,
  StagedFileView,
  Training,
  TrainingFile,
  ValidateReportInput,
  ValidationResult,
  WorksheetReading,
} from "../shapes";
import type { JsonObject } from "../shapes/primitives";
import { invokeCommand, invokeParsed } from "./client";

export * from "./session";

export type ProfileInput = JsonObject;
export type SignatureInput = JsonObject;
export type ClinicInput = JsonObject;
export type PatientInput = JsonObject;
export type ResolveReviewPatientInput = JsonObject;
export type GenerateReportInput = JsonObject;
export type BuilderConclusionInput = { report_kind: string; body: string; style_guide?: string | null };
export type BuilderMeasurementsInput = { report_kind: string; extracted: JsonObject; style_guide?: string | null };
export type RecalculateInput = { context: JsonObject; extracted: JsonObject };

const nullableSignature = v.nullable(SignatureDrawing);
const nullableClinicLogo = v.nullable(ClinicLogo);
const clinicList = v.array(Clinic);
const stagedFileList = v.array(StagedFileView);

// Profile and account
export const updateProfile = (input: ProfileInput) => invokeParsed(Profile, "update_profile", { input });
export const getDoctorSignature = () => invokeParsed(nullableSignature, "get_doctor_signature");
export const saveDoctorSignature = (input: SignatureInput) => invokeParsed(Profile, "save_doctor_signature", { input });
export const updateReferencePreferences = async (preferences: Record<string, string>) =>
  (await invokeParsed(PreferencesResult, "update_reference_preferences", { input: { preferences } })).preferences;
export const deleteAccount = () => invokeCommand("delete_account").then(() => undefined);

// Clinics and their logos
export const listClinics = () => invokeParsed(clinicList, "list_clinics");
export const createClinic = () => invokeParsed(Clinic, "create_clinic");
export const updateClinicById = (id: string, input: ClinicInput) =>
  invokeParsed(Clinic, "update_clinic_by_id", { id, input });
export const archiveClinic = (id: string) => invokeParsed(clinicList, "archive_clinic", { id });
export const activateClinic = (id: string) => invokeParsed(clinicList, "activate_clinic", { id });
/** Null when the dialog was cancelled. */
export const pickClinicLogo = () => invokeParsed(nullableClinicLogo, "pick_clinic_logo");
export const uploadClinicLogo = (id: string) => invokeParsed(Clinic, "upload_clinic_logo", { id });
/** A data URL, taken as any text. */
export const getClinicLogo = (clinicId: string) => invokeParsed(v.string(), "get_clinic_logo", { clinicId });
export const deleteClinicLogo = () => invokeParsed(Clinic, "delete_clinic_logo");

// Patients
export const searchPatients = (query: string) => invokeParsed(PatientList, "search_patients", { query });
export const createPatient = (input: PatientInput) => invokeParsed(Patient, "create_patient", { input });
export const updatePatient = (id: string, input: PatientInput) => invokeParsed(Patient, "update_patient", { id, input });
export const resolveReviewPatient = (input: ResolveReviewPatientInput) =>
  invokeParsed(ResolvedPatient, "resolve_review_patient", { input });

// Report schema and engine
export const pickWorksheetFiles = (current: string[] = []) =>
  invokeParsed(stagedFileList, "pick_worksheet_files", { current });
export const discardWorksheetFile = (id: string) => invokeCommand("discard_worksheet_file", { id }).then(() => undefined);
export const processWorksheet = (ids: string[], context: JsonObject) =>
  invokeParsed(WorksheetReading, "process_worksheet", { ids, context });
export const builderConclusion = ({ report_kind, body, style_guide = null }: BuilderConclusionInput) =>
  invokeParsed(BuilderConclusion, "builder_conclusion", { input: { report_kind, body, style_guide } });
export const builderMeasurements = ({ report_kind, extracted, style_guide = null }: BuilderMeasurementsInput) =>
  invokeParsed(BuilderMeasurements, "builder_measurements", { input: { report_kind, extracted, style_guide } });
export const recalculateReport = ({ context, extracted }: RecalculateInput) =>
  invokeParsed(Recalculation, "recalculate_report", { input: { context, extracted } });

/**
 * Checks its own argument before anything is sent; a misfit rejects with the
 * check's failure, which is not a command error.
 */
export const validateReport = async (input: ValidateReportInput) => {
  const checked = v.parse(ValidateReportInput, input);
  return invokeParsed(ValidationResult, "validate_report", { input: checked });
};

// Issued reports
export const generateReport = (input: GenerateReportInput) => invokeParsed(ReportPdfHandle, "generate_report", { input });
export const openReportPdf = (id: string) => invokeParsed(ReportPdfHandle, "open_report_pdf", { id });
/** True when a copy was written, false when the dialog was cancelled. */
export const saveReportPdf = (handle: string) => invokeCommand("save_report_pdf", { handle }).then((saved) => saved === true);
export const discardReportPdf = (handle: string) => invokeCommand("discard_report_pdf", { handle }).then(() => undefined);
export const getReportHistory = () => invokeParsed(HistoryList, "get_report_history");
export const getReportRevision = (id: string) => invokeParsed(ReportRevision, "get_report_revision", { id });

// Training
export const getTraining = (reportKind: string) => invokeParsed(Training, "get_training", { reportKind });
export const uploadTraining = (ids: string[], reportKind: string) =>
  invokeParsed(Training, "upload_training", { ids, reportKind });
export const trainingFile = (id: string) => invokeParsed(TrainingFile, "training_file", { id });
export const retryTraining = (id: string) => invokeCommand("retry_training", { id }).then(() => undefined);
