// The engine behind the review screen. It owns the review's whole state in
// one snapshot, calls the service through injected services, and publishes a
// copy of the snapshot after every change; the screen never changes the state
// itself. Answers of the service are accepted only for the revision they were
// asked for (see lifecycle.ts), so late replies never overwrite newer work.
import type { Clinic } from "../shapes/account";
import type { DerivedValue, ExtractionNotice, Recalculation, StagedFileView, WorksheetReading } from "../shapes/exam-files";
import type { Patient, ResolvedPatient } from "../shapes/patient";
import type { BuilderMeasurements } from "../shapes/report-builder";
import type { ReportPdfHandle } from "../shapes/issued-reports";
import type { SchemaContract } from "../shapes/report-schema";
import type { Issue, ValidationResult } from "../shapes/validation";
import {
  identityWarnings,
  isPlaceholderPatient,
  setIdentityValues,
  ReviewError,
  type GenerateReportInput,
  type RectificationKind,
  type ReportDraft,
} from "./draft";
import {
  initialLifecycle,
  isCalculationCurrent,
  isValidated,
  reduceReviewLifecycle,
  type LifecycleEffect,
  type LifecycleEvent,
  type ReviewLifecycle,
} from "./lifecycle";
import { mergeWorksheetReading } from "./readings";
import {
  deepCopy,
  hasValue,
  isJsonObject,
  sameJson,
  setExtractedValue,
  syncContextFromExtracted,
  trimOrNull,
  trimmedText,
  type JsonObject,
} from "./values";

export const MAX_EXAM_FILES = 5;
export const MAX_EXAM_BYTES = 12_582_912;

export const MESSAGES = {
  incomplete: "Complete os dados necessários para atualizar os cálculos.",
  recalculationFailed: "Não foi possível atualizar os resultados no servidor.",
  nameMissing: "Informe o nome da paciente.",
  birthdateMissing: "Informe a data de nascimento.",
  resolutionUnavailable: "A resolução segura da paciente não está disponível.",
  tooManyFiles: "O exame aceita até cinco anexos e 12 MB no total.",
  readingWithoutProof: "A releitura não devolveu um comprovante válido.",
  reread: "Todos os anexos foram relidos; confira os valores atualizados.",
} as const;

/** The patient resolution request of the check. */
export type ResolveReviewPatientInput = {
  patientId: string;
  fullName: string;
  cpf: string | null;
  birthdateIso: string;
  reportKind: string;
  extractedOriginal: JsonObject | null;
  extractionProof: string | null;
};

export interface ReviewServices {
  recalculate(context: JsonObject, values: JsonObject): Promise<Recalculation>;
  validate(
    context: JsonObject,
    values: JsonObject,
    conclusion: string | null,
    rectifiedReportID: string | null,
    clinicID: string | null,
  ): Promise<ValidationResult>;
  resolvePatient?(input: ResolveReviewPatientInput): Promise<ResolvedPatient>;
  pickAdditional?(heldIDs: string[]): Promise<StagedFileView[]>;
  processAdditional?(ids: string[], context: JsonObject): Promise<WorksheetReading>;
  discardAdditional?(id: string): Promise<unknown>;
  builderMeasurements?(reportKind: string, values: JsonObject, styleGuide?: string): Promise<BuilderMeasurements>;
  generate?(input: GenerateReportInput): Promise<ReportPdfHandle>;
}

/** The review as it stood before a re-reading, so that one undo brings it back. */
export type ScanSnapshot = {
  context: JsonObject;
  displayContext: JsonObject;
  extracted: JsonObject;
  fmf: JsonObject | null;
  defaultedKeys: string[];
  localInputErrors: Record<string, string>;
  derivedValues: DerivedValue[];
  extractionProof: string | null;
  extractionNotices: ExtractionNotice[];
  unexpectedOriginalKeys: string[];
  patientIdentityWarnings: string[];
  attachments: StagedFileView[];
  authoredKeys: string[];
  extractedOriginal: Readonly<JsonObject>;
};

export type UndoEntry = { body: string; scan?: ScanSnapshot };

export type ReviewSnapshot = {
  clinics: Clinic[];
  selectedClinicID: string | null;
  patient: Patient;
  lifecycle: ReviewLifecycle;
  context: JsonObject;
  displayContext: JsonObject;
  extracted: JsonObject;
  extractedOriginal: Readonly<JsonObject>;
  fmf: JsonObject | null;
  issues: Issue[];
  requirementIssues: Issue[];
  defaultedKeys: string[];
  recalculationMessage: string | null;
  validating: boolean;
  finalReviewOpen: boolean;
  conclusionOverride: string | null;
  undoHistory: UndoEntry[];
  redoHistory: UndoEntry[];
  localInputErrors: Record<string, string>;
  derivedValues: DerivedValue[];
  rectificationKind: RectificationKind | null;
  extractionProof: string | null;
  extractionNotices: ExtractionNotice[];
  unexpectedOriginalKeys: string[];
  patientIdentityWarnings: string[];
  attachments: StagedFileView[];
  authoredKeys: string[];
  readingAdditional: boolean;
  additionalReadingMessage: string | null;
};

export type ReviewControllerOptions = {
  seed: ReportDraft;
  services: ReviewServices;
  changed: (snapshot: ReviewSnapshot) => void;
  /** Delay of a recalculation after the last value or reference edit. */
  debounceMilliseconds?: number;
  /** Recorded conclusion edits closer together than this join the previous undo step; 0 records each one. */
  undoCoalesceMilliseconds?: number;
  /** The oldest undo steps beyond this many are forgotten. */
  undoLimit?: number;
  /** The clock that times typing bursts. */
  now?: () => number;
};

const SCAN_MEMBERS = [
  "context",
  "displayContext",
  "extracted",
  "fmf",
  "defaultedKeys",
  "localInputErrors",
  "derivedValues",
  "extractionProof",
  "extractionNotices",
  "unexpectedOriginalKeys",
  "patientIdentityWarnings",
  "attachments",
  "authoredKeys",
] as const;

function initialConclusion(seed: ReportDraft): string | null {
  if (typeof seed.context.document_body === "string") return seed.context.document_body;
  const findings = Array.isArray(seed.context.physician_findings) ? seed.context.physician_findings : [];
  const parts = [
    seed.conclusionOverride ?? "",
    ...findings.map((finding) => (isJsonObject(finding) && typeof finding.description === "string" ? finding.description : "")),
  ]
    .map((part) => part.trim())
    .filter((part) => part !== "");
  return parts.length > 0 ? parts.join("\n") : null;
}

const premisesName = (derived: DerivedValue, keys: ReadonlySet<string>) =>
  Array.isArray(derived.premises) && derived.premises.some((premise) => keys.has(premise?.field));

export class ReviewController {
  readonly seed: ReportDraft;
  readonly services: ReviewServices;
  readonly changed: (snapshot: ReviewSnapshot) => void;
  readonly debounceMilliseconds: number;
  snapshot: ReviewSnapshot;
  private dictatingConclusion = false;
  timer: ReturnType<typeof setTimeout> | null = null;
  bootstrapped = false;
  disposed = false;
  readonly requiresRectificationKind: boolean;
  additionalReadingGeneration = 0;

  private readonly editorMode: boolean;
  private readonly undoCoalesceMilliseconds: number;
  private readonly undoLimit: number;
  private readonly now: () => number;
  /** When the last recorded conclusion edit happened; null when the next one starts a new undo step. */
  private lastRecordedAt: number | null = null;

  constructor(options: ReviewControllerOptions) {
    const { seed } = options;
    this.seed = seed;
    this.services = options.services;
    this.changed = options.changed;
    this.debounceMilliseconds = options.debounceMilliseconds ?? 500;
    this.undoCoalesceMilliseconds = options.undoCoalesceMilliseconds ?? 1000;
    this.undoLimit = Math.max(1, options.undoLimit ?? 200);
    this.now = options.now ?? (() => Date.now());
    this.requiresRectificationKind = seed.rectification !== null;
    this.editorMode = typeof seed.context.document_body === "string";
    const context = { ...deepCopy(seed.context), physician_findings: [] };
    this.snapshot = {
      clinics: [],
      selectedClinicID: seed.restoredClinic?.id ?? null,
      patient: deepCopy(seed.patient),
      lifecycle: initialLifecycle(seed),
      context,
      displayContext: deepCopy(context),
      extracted: deepCopy(seed.extracted),
      extractedOriginal: seed.extractedOriginal,
      fmf: seed.fmf,
      issues: [],
      requirementIssues: [],
      defaultedKeys: [...seed.defaultedKeys],
      recalculationMessage: null,
      validating: false,
      finalReviewOpen: false,
      conclusionOverride: initialConclusion(seed),
      undoHistory: [],
      redoHistory: [],
      localInputErrors: {},
      derivedValues: deepCopy(seed.derivedValues),
      rectificationKind: seed.rectification?.kind ?? null,
      extractionProof: seed.extractionProof,
      extractionNotices: deepCopy(seed.extractionNotices),
      unexpectedOriginalKeys: [...seed.unexpectedOriginalKeys],
      patientIdentityWarnings: [...seed.patientIdentityWarnings],
      attachments: deepCopy(seed.attachments),
      authoredKeys: [],
      readingAdditional: false,
      additionalReadingMessage: null,
    };
  }

  /** The review is written as one text in the paper editor rather than in a form. */
  get isEditorMode(): boolean {
    return this.editorMode;
  }

  current(): ReviewSnapshot {
    const s = this.snapshot;
    return {
      ...s,
      patient: deepCopy(s.patient),
      context: deepCopy(s.context),
      displayContext: deepCopy(s.displayContext),
      extracted: deepCopy(s.extracted),
      derivedValues: deepCopy(s.derivedValues),
      extractionNotices: deepCopy(s.extractionNotices),
      attachments: deepCopy(s.attachments),
      issues: [...s.issues],
      requirementIssues: [...s.requirementIssues],
      defaultedKeys: [...s.defaultedKeys],
      unexpectedOriginalKeys: [...s.unexpectedOriginalKeys],
      patientIdentityWarnings: [...s.patientIdentityWarnings],
      undoHistory: [...s.undoHistory],
      redoHistory: [...s.redoHistory],
      authoredKeys: [...s.authoredKeys],
      lifecycle: { ...s.lifecycle },
      localInputErrors: { ...s.localInputErrors },
    };
  }

  applyClinics(list: readonly Clinic[]): void {
    const clinics = [...list];
    const restored = this.seed.restoredClinic;
    if (restored && !clinics.some((clinic) => clinic.id === restored.id)) clinics.push(restored);
    this.snapshot.clinics = clinics;
    if (this.snapshot.selectedClinicID === null) {
      this.snapshot.selectedClinicID =
        restored?.id ?? clinics.find((clinic) => clinic.is_active)?.id ?? clinics[0]?.id ?? null;
    }
    this.publish();
  }

  /** The clinic is printed on the report but is no part of what the service validated. */
  selectClinic(id: string | null): void {
    this.snapshot.selectedClinicID = id;
    this.publish();
  }

  bootstrapIfNeeded(): void {
    if (this.bootstrapped || this.disposed) return;
    this.bootstrapped = true;
    const defaulted = new Set(this.snapshot.defaultedKeys);
    this.snapshot.derivedValues = this.snapshot.derivedValues.filter((derived) => !premisesName(derived, defaulted));
    this.clearCheck();
    this.recalculateNow(0);
    this.publish();
  }

  editClinical(key: string, value: unknown): void {
    const s = this.snapshot;
    const before = s.extracted;
    // A copy, so that a value still held by the screen cannot change the review behind its back.
    const after = setExtractedValue(before, key, deepCopy(value));
    if (sameJson(before, after)) {
      if (s.defaultedKeys.includes(key)) {
        s.defaultedKeys = s.defaultedKeys.filter((item) => item !== key);
        this.publish();
      }
      return;
    }
    const changed = [...new Set([...Object.keys(before), ...Object.keys(after)])].filter(
      (item) => !sameJson(before[item], after[item]),
    );
    const changedSet = new Set(changed);
    s.extracted = after;
    s.authoredKeys = [...s.authoredKeys, ...changed.filter((item) => !s.authoredKeys.includes(item))];
    s.derivedValues = s.derivedValues.filter((derived) => !premisesName(derived, changedSet));
    s.defaultedKeys = s.defaultedKeys.filter((item) => !changedSet.has(item));
    s.context = syncContextFromExtracted(s.context, after);
    this.clearCheck();
    this.recalculateNow(this.debounceMilliseconds);
    this.publish();
  }

  editTechnical(technique: JsonObject): void {
    if (sameJson(technique, this.snapshot.context.technical)) return;
    this.snapshot.context = { ...this.snapshot.context, technical: deepCopy(technique) };
    this.reviewEdited("editTechnical");
  }

  editPhysicianFindings(findings: readonly unknown[], message: string | null): void {
    const s = this.snapshot;
    const storedMessage = s.localInputErrors.physician_findings ?? null;
    if (sameJson(findings, s.context.physician_findings) && (message ?? null) === storedMessage) return;
    s.context = { ...s.context, physician_findings: deepCopy([...findings]) };
    const errors = { ...s.localInputErrors };
    if (message) errors.physician_findings = message;
    else delete errors.physician_findings;
    s.localInputErrors = errors;
    this.reviewEdited("editPathology");
  }

  setRectificationKind(kind: RectificationKind): void {
    if (this.seed.rectification === null || kind === this.snapshot.rectificationKind) return;
    this.snapshot.rectificationKind = kind;
    this.reviewEdited("editTechnical");
  }

  editReference(key: string, value: string | null): void {
    const s = this.snapshot;
    const references: JsonObject = isJsonObject(s.context.references) ? { ...s.context.references } : {};
    if (value === null ? !Object.hasOwn(references, key) : references[key] === value) return;
    if (value === null) delete references[key];
    else references[key] = value;
    s.context = { ...s.context, references };
    this.clearCheck();
    this.recalculateNow(this.debounceMilliseconds);
    this.publish();
  }

  editConclusion(text: string, record = true): void {
    const s = this.snapshot;
    const previous = s.conclusionOverride ?? "";
    if (text === previous) return;
    if (record) {
      const at = this.now();
      const inBurst =
        this.lastRecordedAt !== null &&
        at - this.lastRecordedAt < this.undoCoalesceMilliseconds &&
        s.undoHistory.length > 0 &&
        s.undoHistory[s.undoHistory.length - 1].scan === undefined;
      if (!inBurst) this.pushUndo({ body: previous });
      this.lastRecordedAt = at;
      this.clearRedoHistory();
    }
    s.conclusionOverride = text === "" ? null : text;
    if (this.editorMode) s.context = { ...s.context, document_body: text };
    this.reviewEdited("editTechnical");
  }

  prependScannedMeasurements(text: string, record = true): void {
    if (text.trim() === "") return;
    const previous = this.snapshot.conclusionOverride ?? "";
    this.editConclusion(previous.trim() === "" ? text : `${text}\n\n${previous}`, record);
  }

  /** While voice or the service writes the conclusion. What they write is an undo step apart from the typing around it. */
  get isDictatingConclusion(): boolean {
    return this.dictatingConclusion;
  }

  set isDictatingConclusion(active: boolean) {
    if (active !== this.dictatingConclusion) this.lastRecordedAt = null;
    this.dictatingConclusion = active;
  }

  get canUndo(): boolean {
    return !this.historyLocked && this.snapshot.undoHistory.length > 0;
  }

  get canRedo(): boolean {
    return !this.historyLocked && this.snapshot.redoHistory.length > 0;
  }

  undoConclusion(): void {
    this.stepHistory("undoHistory", "redoHistory");
  }

  redoConclusion(): void {
    this.stepHistory("redoHistory", "undoHistory");
  }

  setLocalInputError(key: string, message: string | null): void {
    const s = this.snapshot;
    if (!message) {
      if (!Object.hasOwn(s.localInputErrors, key)) return;
      const errors = { ...s.localInputErrors };
      delete errors[key];
      s.localInputErrors = errors;
      this.publish();
      return;
    }
    if (s.localInputErrors[key] === message) return;
    s.localInputErrors = { ...s.localInputErrors, [key]: message };
    this.reviewEdited("editTechnical");
  }

  retryRecalculation(): void {
    if (this.snapshot.lifecycle.calculation !== "failed") return;
    this.handleEffects(this.raise({ type: "retryRecalculation" }), 0);
    this.snapshot.recalculationMessage = null;
    this.publish();
  }

  async validateForReview(): Promise<boolean> {
    if (this.isDictatingConclusion || this.snapshot.readingAdditional) return false;
    const s = this.snapshot;
    if (this.resolvesPatientInline) {
      const errors = { ...s.localInputErrors };
      const require = (key: string, message: string) => {
        if (trimmedText(s.extracted[key]) === null) errors[key] = message;
        else delete errors[key];
      };
      require("patient_name_extracted", MESSAGES.nameMissing);
      require("patient_birthdate_iso_extracted", MESSAGES.birthdateMissing);
      s.localInputErrors = errors;
      this.publish();
    }
    if (Object.keys(s.localInputErrors).length > 0 || this.rectificationKindMissing || !isCalculationCurrent(s.lifecycle))
      return false;

    const revision = s.lifecycle.reviewRevision;
    s.validating = true;
    this.publish();
    try {
      if (!(await this.resolvePatientForReview(revision))) return false;
      const answer = await this.services.validate(
        deepCopy(s.context),
        deepCopy(s.extracted),
        trimOrNull(s.conclusionOverride),
        this.seed.rectification?.reportID ?? null,
        s.selectedClinicID,
      );
      if (s.lifecycle.reviewRevision !== revision) return false;
      s.issues = [...answer.issues];
      s.requirementIssues = [...answer.issues];
      s.derivedValues = deepCopy(answer.derived_values ?? []);
      if (answer.ready) {
        this.raise({ type: "validationSucceeded", revision });
        s.finalReviewOpen = isValidated(s.lifecycle);
      } else {
        this.raise({ type: "emissionRejected" });
        s.finalReviewOpen = false;
      }
      return s.finalReviewOpen;
    } finally {
      s.validating = false;
      this.publish();
    }
  }

  /** A new report of the picker's placeholder patient finds or creates the patient at the check. */
  get resolvesPatientInline(): boolean {
    return this.seed.rectification === null && isPlaceholderPatient(this.seed.patient);
  }

  async resolvePatientForReview(revision: number): Promise<boolean> {
    if (!this.resolvesPatientInline) return true;
    const resolve = this.services.resolvePatient;
    if (!resolve) throw new ReviewError("patient_resolution_unavailable", MESSAGES.resolutionUnavailable);
    const s = this.snapshot;
    const proof = trimOrNull(s.extractionProof);
    const answer = await resolve.call(this.services, {
      patientId: hasValue(s.context.patient_id) ? String(s.context.patient_id) : this.seed.patient.id,
      fullName: trimmedText(s.extracted.patient_name_extracted) ?? "",
      cpf: trimmedText(s.extracted.patient_cpf_extracted),
      birthdateIso: trimmedText(s.extracted.patient_birthdate_iso_extracted) ?? "",
      reportKind: this.seed.reportKind,
      extractedOriginal: proof !== null ? deepCopy(s.extractedOriginal as JsonObject) : null,
      extractionProof: proof,
    });
    if (s.lifecycle.reviewRevision !== revision) return false;
    s.patient = deepCopy(answer.patient);
    const values = { ...s.extracted };
    setIdentityValues(values, answer.patient);
    s.extracted = values;
    s.context = syncContextFromExtracted({ ...s.context, patient_id: answer.patient.id }, values);
    s.extractionProof = answer.extraction_proof;
    s.patientIdentityWarnings = identityWarnings(s.extractedOriginal, answer.patient);
    this.publish();
    return true;
  }

  returnToForm(): void {
    this.snapshot.finalReviewOpen = false;
    this.publish();
  }

  /** The emission id to send, or null when emission is not allowed now. */
  requestEmission(nextID: string): string | null {
    if (this.isDictatingConclusion || this.snapshot.readingAdditional || this.rectificationKindMissing) return null;
    const effects = this.raise({ type: "emissionRequested", nextID });
    this.publish();
    const generate = effects.find((effect) => effect.type === "generateReport");
    return generate?.type === "generateReport" ? generate.emissionID : null;
  }

  emissionFailed(): void {
    this.raise({ type: "emissionFailed" });
    this.publish();
  }

  emissionConflict(): void {
    this.raise({ type: "emissionConflict" });
    this.snapshot.finalReviewOpen = false;
    this.publish();
  }

  emissionRejected(issues: readonly Issue[]): void {
    this.raise({ type: "emissionRejected" });
    this.snapshot.issues = [...issues];
    this.snapshot.finalReviewOpen = false;
    this.publish();
  }

  dispose(): void {
    const s = this.snapshot;
    const scanOnly = [...s.undoHistory, ...s.redoHistory].flatMap((entry) => entry.scan?.attachments ?? []);
    s.undoHistory = [];
    s.redoHistory = [];
    this.discardUnusedAttachments(scanOnly);
    this.disposed = true;
    this.additionalReadingGeneration += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Re-reads the exam files together with further ones; the new attachment list, or null when nothing was merged. */
  async appendMeasurements(schema: SchemaContract): Promise<StagedFileView[] | null> {
    const { pickAdditional, processAdditional, discardAdditional } = this.services;
    if (this.seed.rectification !== null || this.snapshot.readingAdditional) return null;
    if (!pickAdditional || !processAdditional || !discardAdditional) return null;

    const generation = ++this.additionalReadingGeneration;
    const s = this.snapshot;
    s.readingAdditional = true;
    s.additionalReadingMessage = null;
    this.publish();
    let picked: StagedFileView[] = [];
    let merged = false;
    const stale = () => this.disposed || generation !== this.additionalReadingGeneration;
    try {
      picked = await pickAdditional.call(this.services, s.attachments.map((file) => file.id));
      if (picked.length === 0) return null;
      const attachments = [...s.attachments, ...picked];
      const bytes = attachments.reduce((sum, file) => sum + file.outputBytes, 0);
      if (attachments.length > MAX_EXAM_FILES || bytes > MAX_EXAM_BYTES)
        throw new ReviewError("invalid_file", MESSAGES.tooManyFiles);

      const reading = await processAdditional.call(this.services, attachments.map((file) => file.id), deepCopy(s.context));
      if (stale()) {
        this.release(picked);
        return null;
      }
      if (trimmedText(reading.extraction_proof) === null)
        throw new ReviewError("invalid_server_response", MESSAGES.readingWithoutProof);

      let measurementText = "";
      if (this.editorMode) {
        const readValues = reading.extracted ?? {};
        const changed: JsonObject = {};
        for (const [key, value] of Object.entries(readValues))
          if (!sameJson(value, s.extractedOriginal[key])) changed[key] = value;
        const values = changed.source_document_body != null ? readValues : changed;
        const styleGuide = typeof s.context.style_guide === "string" ? s.context.style_guide : undefined;
        if (this.services.builderMeasurements) {
          const answer = await this.services.builderMeasurements(this.seed.reportKind, deepCopy(values), styleGuide);
          measurementText = answer.text;
        }
        if (stale()) {
          this.release(picked);
          return null;
        }
      }

      const mergedState = mergeWorksheetReading(s, reading, schema, this.seed.reportKind, s.patient, this.resolvesPatientInline);
      const undoEntry: UndoEntry | undefined = this.editorMode
        ? { body: s.conclusionOverride ?? "", scan: this.scanSnapshot() }
        : undefined;
      Object.assign(s, mergedState, { attachments });
      merged = true;
      if (undoEntry) {
        this.pushUndo(undoEntry);
        this.lastRecordedAt = null;
        this.clearRedoHistory();
        if (measurementText.trim() !== "") this.prependScannedMeasurements(measurementText, false);
      }
      s.issues = [];
      s.requirementIssues = [];
      s.finalReviewOpen = false;
      this.recalculateNow(0);
      s.additionalReadingMessage = MESSAGES.reread;
      return deepCopy(attachments);
    } catch (failure) {
      if (!merged) this.release(picked);
      throw failure;
    } finally {
      if (!this.disposed && generation === this.additionalReadingGeneration) {
        s.readingAdditional = false;
        this.publish();
      }
    }
  }

  scanSnapshot(): ScanSnapshot {
    const s = this.snapshot;
    const scan = { extractedOriginal: s.extractedOriginal } as ScanSnapshot;
    for (const member of SCAN_MEMBERS) (scan as Record<string, unknown>)[member] = deepCopy(s[member]);
    return scan;
  }

  restoreScan(scan: ScanSnapshot): void {
    const s = this.snapshot;
    const kept = s.conclusionOverride ?? "";
    for (const member of SCAN_MEMBERS) (s as Record<string, unknown>)[member] = deepCopy(scan[member]);
    s.extractedOriginal = scan.extractedOriginal;
    if (this.editorMode) s.context = { ...s.context, document_body: kept };
    s.issues = [];
    s.requirementIssues = [];
    s.finalReviewOpen = false;
    s.additionalReadingMessage = null;
    this.recalculateNow(0);
    this.publish();
  }

  clearRedoHistory(): void {
    const dropped = this.snapshot.redoHistory.flatMap((entry) => entry.scan?.attachments ?? []);
    this.snapshot.redoHistory = [];
    this.discardUnusedAttachments(dropped);
  }

  /** Releases the files of the list that neither the review nor any undo step still holds. */
  discardUnusedAttachments(attachments: readonly StagedFileView[]): void {
    const discard = this.services.discardAdditional;
    if (!discard) return;
    const s = this.snapshot;
    const held = new Set(
      [...s.attachments, ...[...s.undoHistory, ...s.redoHistory].flatMap((entry) => entry.scan?.attachments ?? [])].map(
        (file) => file.id,
      ),
    );
    const released = new Set<string>();
    for (const file of attachments) {
      if (held.has(file.id) || released.has(file.id)) continue;
      released.add(file.id);
      this.discardQuietly(file.id);
    }
  }

  handleEffects(effects: readonly LifecycleEffect[], delay: number = this.debounceMilliseconds): void {
    for (const effect of effects) {
      if (effect.type !== "scheduleRecalculation") continue;
      if (this.timer !== null) clearTimeout(this.timer);
      const revision = effect.revision;
      this.timer = setTimeout(() => {
        this.timer = null;
        void this.recalculate(revision);
      }, delay);
    }
  }

  async recalculate(revision: number): Promise<void> {
    const s = this.snapshot;
    const context = deepCopy(s.context);
    const values = deepCopy(s.extracted);
    try {
      const answer = await this.services.recalculate(deepCopy(context), deepCopy(values));
      // A newer edit has made this answer stale; its successor is already scheduled.
      if (revision !== s.lifecycle.inputRevision) return;
      s.displayContext = deepCopy(answer.context);
      s.derivedValues = deepCopy(answer.derived_values ?? []);
      if (answer.calculation_status?.code === "ready") {
        s.fmf = answer.fmf;
        this.raise({ type: "recalculationSucceeded", revision });
        s.recalculationMessage = null;
      } else {
        this.raise({ type: "recalculationIncomplete", revision });
        s.recalculationMessage = trimOrNull(answer.calculation_status?.message) ?? MESSAGES.incomplete;
      }
      this.publish();
    } catch {
      if (revision !== s.lifecycle.inputRevision) return;
      this.raise({ type: "recalculationFailed", revision });
      s.recalculationMessage = MESSAGES.recalculationFailed;
      this.publish();
    }
    if (!this.disposed) await this.refreshRequirements(revision, context, values);
  }

  async refreshRequirements(revision: number, context: JsonObject, values: JsonObject): Promise<void> {
    const s = this.snapshot;
    try {
      const answer = await this.services.validate(
        deepCopy(context),
        deepCopy(values),
        trimOrNull(s.conclusionOverride),
        this.seed.rectification?.reportID ?? null,
        s.selectedClinicID,
      );
      if (revision !== s.lifecycle.inputRevision) return;
      s.requirementIssues = [...answer.issues];
      s.derivedValues = deepCopy(answer.derived_values ?? []);
      this.publish();
    } catch {
      // The background check only refreshes hints; the final check reports its own failures.
    }
  }

  publish(): void {
    if (!this.disposed) this.changed(this.current());
  }

  private get rectificationKindMissing(): boolean {
    return this.requiresRectificationKind && this.snapshot.rectificationKind === null;
  }

  private get historyLocked(): boolean {
    return this.isDictatingConclusion || this.snapshot.validating || this.snapshot.readingAdditional;
  }

  private raise(event: LifecycleEvent): LifecycleEffect[] {
    const step = reduceReviewLifecycle(this.snapshot.lifecycle, event);
    this.snapshot.lifecycle = step.state;
    return step.effects;
  }

  /** To clear the check: the last issues and the final review go. */
  private clearCheck(): void {
    this.snapshot.issues = [];
    this.snapshot.finalReviewOpen = false;
  }

  /** A clinical change: a new input revision and its recalculation after `delay`. */
  private recalculateNow(delay: number): void {
    this.handleEffects(this.raise({ type: "editClinical" }), delay);
    this.snapshot.recalculationMessage = null;
  }

  /** A change that invalidates the validation but needs no recalculation. */
  private reviewEdited(type: "editTechnical" | "editPathology"): void {
    this.clearCheck();
    this.raise({ type });
    this.publish();
  }

  private pushUndo(entry: UndoEntry): void {
    const s = this.snapshot;
    const history = [...s.undoHistory, entry];
    const dropped = history.splice(0, Math.max(0, history.length - this.undoLimit));
    s.undoHistory = history;
    this.discardUnusedAttachments(dropped.flatMap((item) => item.scan?.attachments ?? []));
  }

  private stepHistory(from: "undoHistory" | "redoHistory", to: "undoHistory" | "redoHistory"): void {
    if (this.historyLocked) return;
    const s = this.snapshot;
    const entry = s[from][s[from].length - 1];
    if (!entry) return;
    s[from] = s[from].slice(0, -1);
    const counterpart: UndoEntry = { body: s.conclusionOverride ?? "" };
    if (entry.scan) counterpart.scan = this.scanSnapshot();
    s[to] = [...s[to], counterpart];
    this.lastRecordedAt = null;
    this.editConclusion(entry.body, false);
    if (entry.scan) this.restoreScan(entry.scan);
  }

  private release(files: readonly StagedFileView[]): void {
    if (!this.services.discardAdditional) return;
    for (const file of files) this.discardQuietly(file.id);
  }

  private discardQuietly(id: string): void {
    try {
      void Promise.resolve(this.services.discardAdditional?.(id)).catch(() => undefined);
    } catch {
      // A file that cannot be released stays staged until the application ends.
    }
  }
}
