// The review screen's state and its two long operations, the check and the
// emission. The component renders this state and forwards the physician's
// actions; focus and the next render reach in through `ReviewScreenUi`, so the
// whole flow runs in Node tests with a real controller.
import { commandErrorMessage, isCommandError } from "../commands/errors";
import { ReviewController, type ReviewServices, type ReviewSnapshot } from "../review/controller";
import { buildGenerateReportInput, isPlaceholderPatient, type GenerateReportInput, type RectificationKind, type ReportDraft } from "../review/draft";
import {
  drawnOnScreen,
  firstIssueFocus,
  isFocusableKey,
  NOTICE_IDS,
  reviewElementId,
  screenView,
  unplacedErrors,
  type ReviewDrawn,
} from "../review/drawn";
import { visibilityKeys } from "../review/form";
import { isCalculationCurrent } from "../review/lifecycle";
import { conclusionWithTemplate } from "../review/pickers";
import { pathologyTemplatesForKind } from "../review/search";
import { toggledList } from "../review/technique";
import { applyDerivedValues, deepCopy, isJsonObject, trimmedText, type JsonObject } from "../review/values";
import type { ReportPdfHandle } from "../shapes/issued-reports";
import type { Field, Group, PathologyTemplate, SchemaContract } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";
import type { StagedFileView } from "../shapes/exam-files";
import { birthDateError, cpfError, followedCpfText, REVIEW_TEXTS } from "../review/parts";
import { emissionOutcome } from "./review-screen";

export type ReviewScreenUi = {
  /** Resolves after the next render. */
  tick(): Promise<void>;
  /** Resolves on the next animation frame. */
  frame(): Promise<void>;
  /** Scrolls the element with this id to the centre and focuses it; false when there is none or it cannot take the focus. */
  focus(id: string): boolean;
  /** Scrolls the element with this id smoothly to the centre, without focusing it. */
  scroll?(id: string): void;
  /** Scrolls the element with this id to the centre at once, without focusing it. */
  reveal?(id: string): void;
};

export type ReviewScreenOptions = {
  seed: ReportDraft;
  schema: SchemaContract;
  services: ReviewServices & { generate?: (input: GenerateReportInput) => Promise<ReportPdfHandle> };
  generate: (input: GenerateReportInput) => Promise<ReportPdfHandle>;
  nextEmissionID: () => string;
  onbalance: (balanceCents: number | null) => void;
  onreference: (key: string, value: string) => Promise<void>;
  onattachments: (files: StagedFileView[]) => void;
  ui: ReviewScreenUi;
};

export { cpfError } from "../review/parts";

export class ReviewScreen {
  readonly controller: ReviewController;
  readonly seed: ReportDraft;
  readonly schema: SchemaContract;
  readonly editorMode: boolean;
  readonly rectification: boolean;

  snapshot = $state.raw<ReviewSnapshot | null>(null);
  clinicChosen = $state(false);
  identityOpen = $state(false);
  revealedKeys = $state<string[]>([]);
  removableKeys = $state<string[]>([]);
  referencesOpen = $state(false);
  addInformationOpen = $state(false);
  pathologyOpen = $state(false);
  pathologySearch = $state("");
  pendingReferenceKey = $state<string | null>(null);
  /** The last failed reference save since the references dialog opened. */
  referenceFailure = $state<string | null>(null);
  screenNotice = $state<string | null>(null);
  persistentNotice = $state<string | null>(null);
  creditsNotice = $state<string | null>(null);
  generating = $state(false);
  dictating = $state(false);
  pdf = $state.raw<ReportPdfHandle | null>(null);
  /** Set once a report was issued but not delivered: this draft must never be emitted again. */
  emissionLocked = $state(false);
  cpfText = $state("");
  /** The birth date as typed, kept so the check can see a date left half-typed. */
  birthText = $state("");

  #options: ReviewScreenOptions;
  #activationFocus = 0;

  constructor(options: ReviewScreenOptions) {
    this.#options = options;
    this.seed = options.seed;
    this.schema = options.schema;
    this.rectification = options.seed.rectification !== null;
    this.controller = new ReviewController({
      seed: options.seed,
      services: options.services,
      changed: (snapshot) => this.#published(snapshot),
    });
    this.editorMode = this.controller.isEditorMode;
    const cpf = options.seed.extracted.patient_cpf_extracted;
    this.cpfText = typeof cpf === "string" ? cpf : "";
  }

  #published(snapshot: ReviewSnapshot): void {
    const before = (this.snapshot ?? this.seed).extracted.patient_cpf_extracted;
    this.cpfText = followedCpfText(this.cpfText, before, snapshot.extracted.patient_cpf_extracted);
    this.snapshot = snapshot;
  }

  get view() {
    return screenView({
      hasSnapshot: this.snapshot !== null,
      editorMode: this.editorMode,
      rectification: this.rectification,
      clinicChosen: this.clinicChosen,
      hasPdf: this.pdf !== null,
      finalReviewOpen: this.snapshot?.finalReviewOpen ?? false,
    });
  }

  get report() {
    return this.schema.reports.find((report) => report.report_kind === this.seed.reportKind)!;
  }

  get fieldIndex(): Map<string, Field> {
    return new Map(this.schema.fields.map((field) => [field.key, field]));
  }

  /** The report's groups, in its order. */
  get groups(): Group[] {
    const byId = new Map(this.schema.groups.map((group) => [group.id, group]));
    return this.report.group_ids.map((id) => byId.get(id)).filter((group): group is Group => group !== undefined);
  }

  /** Field keys the review's issues name, so that their fields show. */
  get visibilityKeys(): string[] {
    const s = this.snapshot;
    if (s === null) return [];
    return visibilityKeys(s.requirementIssues, s.issues, this.fieldIndex);
  }

  /** A new report whose patient is found or created at the check: the identity inputs exist. */
  get identityInputs(): boolean {
    return !this.rectification && isPlaceholderPatient(this.seed.patient);
  }

  /** What the screen draws now: the template draws from it, and issues show where it says. */
  get drawn(): ReviewDrawn {
    const s = this.snapshot;
    return drawnOnScreen({
      view: this.view,
      editorMode: this.editorMode,
      identityInputs: this.identityInputs,
      identityOpen: this.identityOpen,
      report: this.report,
      groups: this.groups,
      fields: this.fieldIndex,
      referenceSettings: this.schema.reference_settings,
      values: s ? applyDerivedValues(s.extracted, s.derivedValues) : {},
      technical: s?.context.technical,
      revealedKeys: this.revealedKeys,
      visibilityKeys: this.visibilityKeys,
    });
  }

  /** The errors nothing drawn now shows, in whatever step is open; the notices list them. */
  get unplacedErrors(): Issue[] {
    const issues = (this.snapshot?.issues ?? []).filter((issue) => issue.severity !== "info");
    return unplacedErrors(issues, this.drawn);
  }

  get pathologyTemplates(): PathologyTemplate[] {
    return pathologyTemplatesForKind(this.schema, this.seed.reportKind);
  }

  get calculationsCurrent(): boolean {
    return this.snapshot !== null && isCalculationCurrent(this.snapshot.lifecycle);
  }

  get checkDisabled(): boolean {
    const s = this.snapshot;
    if (s === null || s.validating || this.generating || this.dictating) return true;
    if (this.editorMode && (!this.calculationsCurrent || trimmedText(s.conclusionOverride) === null)) return true;
    return false;
  }

  dispose(): void {
    this.controller.dispose();
  }

  // ---- focus ----

  /** Focuses the screen's title once the screen became active, unless the physician is already somewhere. */
  async focusOnActivation(hasFocus: () => boolean): Promise<void> {
    const ticket = ++this.#activationFocus;
    await this.#options.ui.tick();
    if (ticket !== this.#activationFocus || hasFocus()) return;
    if (!this.#options.ui.focus("screen-title")) this.#options.ui.focus("review-content");
  }

  /** Takes the focus to the input or block of a key; false when nothing took it. */
  async focusKey(key: string): Promise<boolean> {
    const { ui } = this.#options;
    if (isFocusableKey(key)) {
      let id = reviewElementId(key);
      if (this.editorMode && key.startsWith("patient_")) this.identityOpen = true;
      else if (this.editorMode && key === "conclusion_override") {
        // The document has no single input: its errors are listed under it.
        this.identityOpen = false;
        id = "conclusion-errors";
      }
      await ui.tick();
      await ui.frame();
      return ui.focus(id);
    }
    return this.revealField(key);
  }

  /** Brings a notice just given into view: under a long form or the document it would go unseen. */
  async #reveal(id: string): Promise<void> {
    await this.#options.ui.tick();
    this.#options.ui.reveal?.(id);
  }

  /** A check's or an emission's result: the notice comes into view. */
  async #tell(text: string): Promise<void> {
    this.screenNotice = text;
    await this.#reveal(NOTICE_IDS.screen);
  }

  /** Focuses the first of the errors nothing drawn shows (its notice is announced as it comes); false when there is none. */
  async #focusUnplaced(): Promise<boolean> {
    if (this.unplacedErrors.length === 0) return false;
    await this.#options.ui.tick();
    return this.#options.ui.focus(NOTICE_IDS.unplaced);
  }

  async revealField(key: string): Promise<boolean> {
    if (!this.revealedKeys.includes(key)) this.revealedKeys = [...this.revealedKeys, key];
    await this.#options.ui.tick();
    return this.#options.ui.focus(key);
  }

  /** Leaving the screen closes every dialog. */
  closeDialogs(): void {
    this.referencesOpen = false;
    this.addInformationOpen = false;
    this.pathologyOpen = false;
  }

  async addField(key: string): Promise<void> {
    this.addInformationOpen = false;
    if (!this.removableKeys.includes(key)) this.removableKeys = [...this.removableKeys, key];
    await this.revealField(key);
  }

  removeField(key: string): void {
    this.removableKeys = this.removableKeys.filter((k) => k !== key);
    this.revealedKeys = this.revealedKeys.filter((k) => k !== key);
    this.setLocalInputError(key, null);
    this.editClinical(key, undefined);
  }

  /** "Patologias": the picker when the kind has templates, else only the way to the conclusion. */
  async openPathologies(): Promise<void> {
    if (this.dictating) return;
    if (this.pathologyTemplates.length > 0) {
      this.pathologyOpen = true;
      return;
    }
    await this.#options.ui.tick();
    this.#options.ui.scroll?.("technical-conclusion");
  }

  async chooseTemplate(template: Pick<PathologyTemplate, "description_template">): Promise<void> {
    const s = this.snapshot;
    if (s === null || this.dictating) return;
    this.editConclusion(conclusionWithTemplate(s.conclusionOverride, template));
    this.pathologyOpen = false;
    this.pathologySearch = "";
    await this.#options.ui.tick();
    this.#options.ui.scroll?.("technical-conclusion");
  }

  /**
   * Takes the physician to the first error the screen can show at its place,
   * else to the first of the errors it lists; false when neither exists.
   */
  async focusFirstReviewIssue(issues: readonly Issue[]): Promise<boolean> {
    const target = firstIssueFocus(issues, this.drawn);
    if (target?.kind === "reference") {
      this.openReferences(target.key);
      return true;
    }
    if (target !== null && (await this.focusKey(target.key))) return true;
    return this.#focusUnplaced();
  }

  /** The references dialog, with the focus on the setting of `key` when one is given. */
  openReferences(key: string | null = null): void {
    this.pendingReferenceKey = key;
    this.referenceFailure = null;
    this.referencesOpen = true;
  }

  // ---- edits ----

  editClinical(key: string, value: unknown): void {
    this.creditsNotice = null;
    this.controller.editClinical(key, value);
  }

  editConclusion(text: string): void {
    this.creditsNotice = null;
    this.controller.editConclusion(text);
  }

  editTechnical(technique: JsonObject): void {
    this.creditsNotice = null;
    this.controller.editTechnical(technique);
  }

  /** Sets or removes one technique member; null, blank texts and empty lists remove it. */
  patchTechnical(key: string, value: unknown): void {
    const technique: JsonObject = isJsonObject(this.snapshot?.context.technical) ? deepCopy(this.snapshot.context.technical) : {};
    const empty = value === null || value === undefined || (typeof value === "string" && value.trim() === "") || (Array.isArray(value) && value.length === 0);
    if (empty) delete technique[key];
    else technique[key] = value as JsonObject[string];
    this.editTechnical(technique);
  }

  /** Checks or unchecks one option of a technique list. */
  toggleTechnical(key: string, value: string, checked: boolean): void {
    const technique = isJsonObject(this.snapshot?.context.technical) ? this.snapshot.context.technical : {};
    this.patchTechnical(key, toggledList(technique[key], value, checked));
  }

  async editReference(key: string, value: string): Promise<void> {
    this.creditsNotice = null;
    this.controller.editReference(key, value);
    try {
      await this.#options.onreference(key, value);
      // The dialog no longer says that a choice was not stored.
      this.referenceFailure = null;
    } catch (error) {
      // Announced where it stands: the save may fail while the physician is
      // already typing somewhere else, and the page must not move under them.
      // The dialog, while open, says it too: its overlay hides the notice.
      this.screenNotice = commandErrorMessage(error);
      this.referenceFailure = this.screenNotice;
    }
  }

  setLocalInputError(key: string, message: string | null): void {
    this.controller.setLocalInputError(key, message);
  }

  setRectificationKind(value: string): void {
    if (value !== "adendo" && value !== "correcao" && value !== "retratacao") return;
    this.screenNotice = null;
    this.controller.setRectificationKind(value as RectificationKind);
  }

  chooseClinic(id: string): void {
    this.controller.selectClinic(id);
    this.clinicChosen = true;
  }

  setDictating(active: boolean): void {
    this.dictating = active;
    this.controller.isDictatingConclusion = active;
  }

  dismissNotice(): void {
    this.screenNotice = null;
    this.persistentNotice = null;
  }

  returnToForm(): void {
    this.controller.returnToForm();
  }

  /** "Voltar": closes the identity step, or leaves the review. */
  back(onback: () => void): void {
    if (this.dictating) return;
    if (this.identityOpen) this.identityOpen = false;
    else onback();
  }

  /** The scan operation: true when a re-reading merged new attachments. */
  async scan(): Promise<boolean> {
    const files = await this.controller.appendMeasurements(this.schema);
    if (files === null) return false;
    this.#options.onattachments(files);
    return true;
  }

  // ---- the check ----

  async startReviewCheck(): Promise<void> {
    this.#activationFocus += 1;
    this.screenNotice = this.persistentNotice;
    const s = this.snapshot;
    if (s === null || this.dictating) return;
    const { ui } = this.#options;

    if (this.editorMode && !this.identityOpen) {
      const needsIdentity =
        this.rectification ||
        ["patient_name_extracted", "patient_birthdate_iso_extracted"].some(
          (key) => trimmedText(s.extracted[key]) === null || Object.hasOwn(s.localInputErrors, key),
        );
      if (needsIdentity) {
        this.identityOpen = true;
        await ui.tick();
        // A rectification shows the patient without inputs; what it lacks is its classification.
        if (this.identityInputs) ui.focus("patient-name-extracted");
        else if (s.rectificationKind === null) ui.focus("rectification-kind");
        else ui.focus("review-content");
        return;
      }
    }
    if (s.readingAdditional) {
      await this.#tell(REVIEW_TEXTS.waitForScan);
      return;
    }
    if (!this.rectification && isPlaceholderPatient(this.seed.patient)) {
      const c = this.controller;
      c.setLocalInputError("patient_name_extracted", trimmedText(s.extracted.patient_name_extracted) === null ? "Informe o nome da paciente." : null);
      // A date being retyped keeps its error: the stored one is not what the input shows.
      c.setLocalInputError(
        "patient_birthdate_iso_extracted",
        trimmedText(s.extracted.patient_birthdate_iso_extracted) === null ? "Informe a data de nascimento." : birthDateError(this.birthText),
      );
      c.setLocalInputError("patient_cpf_extracted", cpfError(this.cpfText));
    }
    const firstError = Object.keys(this.controller.current().localInputErrors)[0];
    if (firstError !== undefined) {
      await this.focusKey(firstError);
      return;
    }
    if (this.rectification && this.controller.current().rectificationKind === null) {
      await ui.tick();
      ui.focus("rectification-kind");
      return;
    }
    try {
      await this.controller.validateForReview();
      const now = this.controller.current();
      if (now.finalReviewOpen) {
        if (this.editorMode) await this.emitReport();
        else {
          await ui.tick();
          ui.focus("final-review-title");
        }
        return;
      }
      const localError = Object.keys(now.localInputErrors)[0];
      if (localError !== undefined) await this.focusKey(localError);
      else if (!isCalculationCurrent(now.lifecycle) && now.lifecycle.calculation !== "failed") await this.#tell(REVIEW_TEXTS.resultsUpdating);
      else await this.focusFirstReviewIssue(now.issues);
    } catch (error) {
      if (isCommandError(error) && error.code === "patient_identity_ambiguous") {
        this.controller.setLocalInputError("patient_cpf_extracted", error.message);
        this.screenNotice = this.persistentNotice;
        await this.focusKey("patient_cpf_extracted");
      } else {
        await this.#tell(commandErrorMessage(error));
      }
    }
  }

  // ---- the emission ----

  get emitDisabled(): boolean {
    return this.generating || this.emissionLocked;
  }

  async emitReport(): Promise<void> {
    if (this.snapshot === null || this.generating || this.dictating || this.emissionLocked) return;
    this.screenNotice = this.persistentNotice;
    this.creditsNotice = null;
    const id = this.controller.requestEmission(this.#options.nextEmissionID());
    if (id === null) {
      await this.#tell(REVIEW_TEXTS.validationExpired);
      return;
    }
    this.generating = true;
    try {
      const s = this.controller.current();
      const input = buildGenerateReportInput(
        this.seed,
        s.context,
        s.extracted,
        id,
        s.conclusionOverride,
        s.rectificationKind,
        s.extractedOriginal,
        s.extractionProof,
        s.selectedClinicID,
      );
      let handle: ReportPdfHandle;
      try {
        handle = await (this.#options.services.generate ?? this.#options.generate)(input);
      } catch (error) {
        await this.#refused(error);
        this.#options.onbalance(null);
        return;
      }
      this.pdf = handle;
      this.#options.onbalance(handle.balanceCents ?? null);
    } finally {
      this.generating = false;
    }
  }

  async #refused(error: unknown): Promise<void> {
    const outcome = emissionOutcome(error, this.persistentNotice);
    if (outcome.controller === "conflict") this.controller.emissionConflict();
    else if (outcome.controller === "rejected") this.controller.emissionRejected(outcome.issues);
    else this.controller.emissionFailed();
    this.persistentNotice = outcome.persistentNotice;
    this.screenNotice = outcome.screenNotice === "" ? null : outcome.screenNotice;
    this.creditsNotice = outcome.creditsNotice;
    if (outcome.lockEmission) this.emissionLocked = true;
    if (outcome.issues.length > 0 && (await this.focusFirstReviewIssue(outcome.issues))) return;
    if (this.creditsNotice !== null) await this.#reveal(NOTICE_IDS.credits);
    else if (this.screenNotice !== null) await this.#reveal(NOTICE_IDS.screen);
  }
}
