// The history screen's list and the one PDF it may show.
import { commandErrorMessage } from "../commands/client";
import { Loader } from "../loader.svelte";
import type { HistoryEntry, ReportPdfHandle } from "../shapes";

export type HistoryServices = {
  reports: () => Promise<{ reports: HistoryEntry[] }>;
  open: (id: string) => Promise<ReportPdfHandle>;
};

export class HistoryState {
  pdf = $state.raw<ReportPdfHandle | null>(null);
  openingId = $state<string | null>(null);
  readonly #list: Loader<{ reports: HistoryEntry[] }>;
  #openError = $state("");
  #disposed = false;

  constructor(
    private readonly services: HistoryServices,
    /** Releases a native PDF that arrived for a screen already gone. */
    private readonly discard: (handle: string) => Promise<unknown>,
  ) {
    this.#list = new Loader(services.reports);
  }

  /** The rows of the last list received, kept while a reload runs or after it fails. */
  get entries(): HistoryEntry[] {
    return this.#list.value?.reports ?? [];
  }

  get loading(): boolean {
    return this.#list.loading;
  }

  /** The failure of the last load or opening, shown above the list. */
  get error(): string {
    return this.#openError || (this.#list.error ?? "");
  }

  load(): Promise<void> {
    this.#openError = "";
    return this.#list.load();
  }

  async open(entry: HistoryEntry): Promise<void> {
    if (this.openingId !== null) return;
    this.openingId = entry.id;
    this.#openError = "";
    this.#list.error = null;
    try {
      const pdf = await this.services.open(entry.id);
      // Nobody would ever release a copy kept for a screen that is gone.
      if (this.#disposed) void this.discard(pdf.handle).catch(() => {});
      else this.pdf = pdf;
    } catch (failure) {
      if (!this.#disposed) this.#openError = commandErrorMessage(failure);
    } finally {
      this.openingId = null;
    }
  }

  /** "Concluir" in the viewer: back to the list as it was. */
  closePdf(): void {
    this.pdf = null;
  }

  dispose(): void {
    this.#disposed = true;
    this.#list.dispose();
  }
}
