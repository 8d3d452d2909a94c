// The report-kind picker's logic: preparing a kind (the learned style guide
// is fetched first), its retry, and the exam files handed back by an
// abandoned review, which the picker releases exactly once.
import type { StagedFileView } from "../shapes/exam-files";
import type { Patient } from "../shapes/patient";
import type { Training } from "../shapes/training";
import { placeholderPatient } from "../review/draft";

/** What the picker hands to the app root, or what the app root reopens it with. */
export type PickerHandOver = {
  mode: "manual" | "automatic";
  reportKind: string;
  patient: Patient;
  initialStyleGuide?: string;
  blankEditor?: boolean;
  /** Staged exam files handed back by the review; only with mode "automatic". */
  files?: StagedFileView[];
};

export type PickerServices = {
  getTraining: (reportKind: string) => Promise<Pick<Training, "guide">>;
  discardFile: (id: string) => Promise<unknown>;
};

export type PickerView = {
  /** The kind being prepared, or null. */
  preparing: string | null;
  /** The kind whose preparation failed, offered for a retry, or null. */
  failedKind: string | null;
};

export const PREPARING_TEXT = "Preparando seu padrão de laudo…";
export const PREPARE_FAILED_TEXT = "Não foi possível carregar seu padrão de laudo. Tente novamente.";

export class ReportKindPicker {
  view: PickerView = { preparing: null, failedKind: null };
  #handedBack: StagedFileView[];
  #released = false;
  #disposed = false;

  constructor(
    initialDraft: PickerHandOver | null,
    private readonly services: PickerServices,
    private readonly onprepared: (handOver: PickerHandOver) => void,
    private readonly changed: (view: PickerView) => void = () => {},
  ) {
    this.#handedBack = initialDraft?.mode === "automatic" ? [...(initialDraft.files ?? [])] : [];
  }

  /** Starts preparing a kind; a choice while another is being prepared does nothing. */
  async choose(reportKind: string): Promise<void> {
    if (this.view.preparing !== null || this.#disposed) return;
    this.#set({ preparing: reportKind, failedKind: null });
    let guide: string | null;
    try {
      guide = (await this.services.getTraining(reportKind)).guide;
    } catch {
      if (!this.#disposed) this.#set({ preparing: null, failedKind: reportKind });
      return;
    }
    if (this.#disposed) return;
    this.#releaseHandedBack();
    const handOver: PickerHandOver = {
      ...(typeof guide === "string" && guide !== "" ? { initialStyleGuide: guide } : {}),
      blankEditor: true,
      mode: "manual",
      reportKind,
      patient: placeholderPatient(),
    };
    this.#set({ preparing: null, failedKind: null });
    this.onprepared(handOver);
  }

  retry(): Promise<void> {
    return this.view.failedKind === null ? Promise.resolve() : this.choose(this.view.failedKind);
  }

  /** The picker is going away: handed-back files not yet released are released now. */
  dispose(): void {
    this.#disposed = true;
    this.#releaseHandedBack();
  }

  #releaseHandedBack(): void {
    if (this.#released) return;
    this.#released = true;
    for (const file of this.#handedBack) {
      try {
        void Promise.resolve(this.services.discardFile(file.id)).catch(() => undefined);
      } catch {
        // A file that cannot be released stays staged until the application ends.
      }
    }
  }

  #set(view: PickerView): void {
    this.view = view;
    this.changed(view);
  }
}
