// What the PDF viewer does with a stored report PDF: render it, save copies,
// and make sure the native side lets go of it once the viewer is done.
import { commandErrorMessage } from "../commands/client";
import type { ReportPdfHandle } from "../shapes";
import { loadPdfPages, type OpenPdf, type PdfPagesLoad } from "./pages";

export type PdfOrigin = "emission" | "copy";
export type PdfViewerServices = {
  discard: (handle: string) => Promise<unknown>;
  save: (handle: string) => Promise<boolean>;
};

export const LOAD_ERRORS: Record<PdfOrigin, string> = {
  emission: "O PDF não pôde ser aberto. Não gere novamente: recupere a cópia já emitida no Histórico.",
  copy: "Não foi possível abrir esta cópia agora. Tente novamente; o laudo continua guardado e a reentrega não gera cobrança.",
};
export const SAVED_NOTICE = "Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência.";

export class PdfViewerState<P> {
  // Renderer objects are used as they are, never wrapped in reactive proxies.
  pages = $state.raw<P[]>([]);
  loading = $state(true);
  loadError = $state("");
  saving = $state(false);
  saveError = $state("");
  saved = $state(false);
  /** "Concluir" was pressed: the viewer is on its way out. */
  finishing = $state(false);

  #load: PdfPagesLoad<P> | undefined;
  #discarded = false;
  #disposed = false;

  constructor(
    readonly pdf: ReportPdfHandle,
    readonly origin: PdfOrigin,
    readonly services: PdfViewerServices,
    private readonly open: OpenPdf<P>,
  ) {}

  get canSave(): boolean {
    return !this.saving && !this.loading && this.loadError === "" && !this.finishing;
  }

  /** Once per viewer, and not while a save dialog is open over it. */
  get canFinish(): boolean {
    return !this.saving && !this.finishing;
  }

  async start(): Promise<void> {
    const load = loadPdfPages(this.open, { url: this.pdf.url });
    this.#load = load;
    try {
      const pages = await load.pages;
      if (!this.#disposed) this.pages = pages;
    } catch {
      if (!this.#disposed) this.loadError = LOAD_ERRORS[this.origin];
    } finally {
      if (!this.#disposed) this.loading = false;
    }
  }

  async save(): Promise<void> {
    if (!this.canSave) return;
    this.saving = true;
    this.saveError = "";
    this.saved = false;
    try {
      const written = await this.services.save(this.pdf.handle);
      if (written && !this.#disposed) this.saved = true;
    } catch (failure) {
      if (!this.#disposed) this.saveError = commandErrorMessage(failure);
    } finally {
      this.saving = false;
    }
  }

  async finish(onfinish?: () => void): Promise<void> {
    if (!this.canFinish) return;
    this.finishing = true;
    await this.#discard();
    onfinish?.();
  }

  /** The viewer is gone: stop a running load and release the native copy. */
  dispose(): void {
    this.#disposed = true;
    void this.#load?.release();
    void this.#discard();
  }

  // Once per viewer: "Concluir" and the removal that follows name the same PDF.
  #discard(): Promise<void> {
    if (this.#discarded) return Promise.resolve();
    this.#discarded = true;
    return this.services.discard(this.pdf.handle).then(
      () => undefined,
      () => undefined,
    );
  }
}
