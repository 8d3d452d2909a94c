// The training screen: the chosen kind's samples, polled while the service is
// still learning from them, uploads, and one sample opened at a time.
import { commandErrorMessage } from "../commands/client";
import { loadPdfPages, type OpenPdf, type PdfPagesLoad } from "../pdf/pages";
import type { StagedFileView, Training, TrainingFile, TrainingSample } from "../shapes";
import { isTrainingBusy, MAX_SAMPLE_PAGES, POLL_INTERVAL_MS, sampleOriginal } from "./training";

export type TrainingServices = {
  getTraining: (reportKind: string) => Promise<Training>;
  pickFiles: (current: string[]) => Promise<StagedFileView[]>;
  upload: (ids: string[], reportKind: string) => Promise<Training>;
  discardFile: (id: string) => Promise<unknown>;
  trainingFile: (id: string) => Promise<TrainingFile>;
  retry: (id: string) => Promise<unknown>;
};

export class TrainingState<P> {
  reportKind = $state("");
  search = $state("");
  uploading = $state(false);
  loadError = $state("");
  training = $state.raw<Training | null>(null);
  openSample = $state.raw<TrainingSample | null>(null);
  sampleImageUrl = $state("");
  samplePages = $state.raw<P[]>([]);
  sampleError = $state("");
  /** The sample whose new analysis is being asked for: one at a time. */
  retryingId = $state<string | null>(null);
  openGeneration = 0;

  #mounted = true;
  #timer: ReturnType<typeof setInterval> | undefined;
  // Loads overlap; each is numbered and only one newer than the last applied
  // reply may change what is shown.
  #issued = 0;
  #applied = 0;
  #sampleLoad: PdfPagesLoad<P> | undefined;

  constructor(
    private readonly services: TrainingServices,
    private readonly open: OpenPdf<P>,
  ) {}

  /** Picks a kind (or none, back to the picker); polling follows the chosen kind. */
  chooseKind(kind: string): void {
    this.#stopPolling();
    this.reportKind = kind;
    this.training = null;
    this.loadError = "";
    if (kind === "") return;
    void this.load(kind);
    const timer = setInterval(() => {
      if (this.#timer !== timer) return;
      if (this.training && isTrainingBusy(this.training)) void this.load(kind);
    }, POLL_INTERVAL_MS);
    this.#timer = timer;
  }

  async load(kind = this.reportKind): Promise<void> {
    const number = ++this.#issued;
    try {
      const reply = await this.services.getTraining(kind);
      if (this.#current(kind, number)) {
        this.#applied = number;
        this.training = reply;
        this.loadError = "";
      }
    } catch (failure) {
      if (this.#current(kind, number)) {
        this.#applied = number;
        this.loadError = commandErrorMessage(failure);
      }
    }
  }

  async upload(): Promise<void> {
    if (this.uploading) return;
    this.uploading = true;
    this.loadError = "";
    const kind = this.reportKind;
    let ids: string[] = [];
    try {
      ids = (await this.services.pickFiles([])).map((file) => file.id);
      if (ids.length > 0) {
        const reply = await this.services.upload(ids, kind);
        // Newer than any load still on its way, which would hide the new samples.
        const number = ++this.#issued;
        if (this.#current(kind, number)) {
          this.#applied = number;
          this.training = reply;
        }
      }
    } catch (failure) {
      if (this.#mounted) this.loadError = commandErrorMessage(failure);
    } finally {
      await Promise.all(ids.map((id) => this.services.discardFile(id).catch(() => {})));
      if (this.#mounted) this.uploading = false;
    }
  }

  async openSampleView(sample: TrainingSample): Promise<void> {
    this.openSample = sample;
    this.sampleImageUrl = "";
    this.samplePages = [];
    this.sampleError = "";
    const generation = ++this.openGeneration;
    await this.#releaseSampleDocument();
    const current = () => this.#mounted && this.openGeneration === generation;
    try {
      const file = await this.services.trainingFile(sample.id);
      if (!current()) return;
      const original = sampleOriginal(file);
      if (original.kind === "image") {
        this.sampleImageUrl = original.url;
      } else if (original.kind === "pdf") {
        const load = loadPdfPages(this.open, { data: original.data }, MAX_SAMPLE_PAGES);
        this.#sampleLoad = load;
        const pages = await load.pages;
        if (current()) this.samplePages = pages;
      }
    } catch (failure) {
      if (current()) this.sampleError = commandErrorMessage(failure);
    }
  }

  /** "Voltar às amostras": a file still on its way is dropped. */
  closeSample(): void {
    this.openSample = null;
    this.samplePages = [];
    this.sampleImageUrl = "";
    this.openGeneration += 1;
    void this.#releaseSampleDocument();
  }

  async retrySample(sample: TrainingSample): Promise<void> {
    if (this.retryingId !== null) return;
    this.retryingId = sample.id;
    const kind = this.reportKind;
    // The reply acts on the sample it was asked for, only while that one is still open.
    const generation = this.openGeneration;
    const stillOpen = () => this.#mounted && this.openGeneration === generation && this.openSample?.id === sample.id;
    try {
      await this.services.retry(sample.id);
      if (stillOpen()) this.closeSample();
      if (this.#mounted) await this.load(kind);
    } catch (failure) {
      if (stillOpen()) this.sampleError = commandErrorMessage(failure);
    } finally {
      this.retryingId = null;
    }
  }

  dispose(): void {
    this.#mounted = false;
    this.#stopPolling();
    this.openGeneration += 1;
    void this.#releaseSampleDocument();
  }

  #current(kind: string, number: number): boolean {
    return this.#mounted && this.reportKind === kind && number > this.#applied;
  }

  #stopPolling(): void {
    clearInterval(this.#timer);
    this.#timer = undefined;
  }

  #releaseSampleDocument(): Promise<void> {
    const load = this.#sampleLoad;
    this.#sampleLoad = undefined;
    return load ? load.release() : Promise.resolve();
  }
}
