// Opening a PDF and fetching its pages, stoppable at any point: a load that is
// released before the renderer has even arrived never starts its document.
export type PdfDocumentLike<P> = { numPages: number; getPage(number: number): Promise<P> };
/** The renderer's loading task: destroying it also releases the document it made. */
export type PdfOpening<P> = { promise: Promise<PdfDocumentLike<P>>; destroy(): Promise<void> };
export type PdfSource = { url: string } | { data: Uint8Array };
export type OpenPdf<P> = (source: PdfSource) => Promise<PdfOpening<P>>;

export type PdfPagesLoad<P> = {
  /** The first `limit` pages in order; rejects when opening or fetching fails or the load was released. */
  pages: Promise<P[]>;
  /** Stops the load or releases the document; safe to call more than once. */
  release(): Promise<void>;
};

export class PdfLoadReleased extends Error {
  constructor() {
    super("PDF load released");
  }
}

export function loadPdfPages<P>(open: OpenPdf<P>, source: PdfSource, limit = Number.POSITIVE_INFINITY): PdfPagesLoad<P> {
  let released = false;
  let opening: PdfOpening<P> | undefined;
  let destroyed: Promise<void> | undefined;
  const destroy = () => (destroyed ??= opening ? opening.destroy().catch(() => {}) : Promise.resolve());

  const pages = (async () => {
    opening = await open(source);
    if (released) {
      await destroy();
      throw new PdfLoadReleased();
    }
    const document = await opening.promise;
    const count = Math.min(document.numPages, limit);
    const all = await Promise.all(Array.from({ length: count }, (_, i) => document.getPage(i + 1)));
    if (released) throw new PdfLoadReleased();
    return all;
  })();
  pages.catch(() => {});

  return {
    pages,
    release() {
      released = true;
      return opening ? destroy() : Promise.resolve();
    },
  };
}
