// The history screen's list and the one PDF it may show.
import { commandErrorMessage } from "../commands/client";
import type { HistoryEntry, ReportPdfHandle } from "../shapes";

export type HistoryServices = {
  reports: () => Promise<{ reports: HistoryEntry[] }>;
  open: (id: string) => Promise<ReportPdfHandle>;
};

export class HistoryState {
  entries = $state.raw<HistoryEntry[]>([]);
  loading = $state(false);
  error = $state("");
  pdf = $state.raw<ReportPdfHandle | null>(null);
  openingId = $state<string | null>(null);

  #disposed = false;

  constructor(
    private readonly services: HistoryServices,
    /** Releases a native PDF that arrived for a screen already gone. */
    private readonly discard: (handle: string) => Promise<unknown>,
  ) {}

  async load(): Promise<void> {
    this.loading = true;
    this.error = "";
    try {
      const reply = await this.services.reports();
      if (!this.#disposed) this.entries = reply.reports;
    } catch (failure) {
      if (!this.#disposed) this.error = commandErrorMessage(failure);
    } finally {
      if (!this.#disposed) this.loading = false;
    }
  }

  async open(entry: HistoryEntry): Promise<void> {
    if (this.openingId !== null) return;
    this.openingId = entry.id;
    this.error = "";
    try {
      const pdf = await this.services.open(entry.id);
      // Nobody would ever release a copy kept for a screen that is gone.
      if (this.#disposed) void this.discard(pdf.handle).catch(() => {});
      else this.pdf = pdf;
    } catch (failure) {
      if (!this.#disposed) this.error = commandErrorMessage(failure);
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
  }
}
