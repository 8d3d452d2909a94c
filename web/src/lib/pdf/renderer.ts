// The PDF renderer is large: it is fetched the first time a PDF is shown, and
// its worker runs as a module worker from its own file.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

type PdfJs = typeof import("pdfjs-dist");
export type PdfDocument = import("pdfjs-dist").PDFDocumentProxy;
export type PdfPage = import("pdfjs-dist").PDFPageProxy;
export type PdfLoadingTask = import("pdfjs-dist").PDFDocumentLoadingTask;

let loading: Promise<PdfJs> | undefined;

export function loadPdfRenderer(): Promise<PdfJs> {
  loading ??= import("pdfjs-dist").then(
    (pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
      return pdfjs;
    },
    (error: unknown) => {
      loading = undefined; // let a later attempt try again
      throw error;
    },
  );
  return loading;
}

/**
 * Opens a document fetched whole (the local PDF scheme answers no range
 * requests) or given as bytes. The renderer never evaluates generated code,
 * which the page's policy forbids.
 */
export async function openPdf(source: { url: string } | { data: Uint8Array }): Promise<PdfLoadingTask> {
  const pdfjs = await loadPdfRenderer();
  return pdfjs.getDocument({
    ...source,
    disableRange: true,
    disableStream: true,
    disableAutoFetch: true,
    isEvalSupported: false,
  });
}
