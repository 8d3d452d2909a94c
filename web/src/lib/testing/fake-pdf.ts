// A stand-in for the PDF renderer: documents of a given page count whose
// openings the test can hold back, and a record of what was released.
import type { OpenPdf, PdfSource } from "../pdf/pages";

export type FakePage = { number: number };

export function fakeRenderer(pageCount: (source: PdfSource) => number | Error) {
  const opened: PdfSource[] = [];
  const destroyed: PdfSource[] = [];
  let gate: Promise<void> = Promise.resolve();
  const open: OpenPdf<FakePage> = async (source) => {
    opened.push(source);
    await gate;
    const count = pageCount(source);
    return {
      promise: count instanceof Error ? Promise.reject(count) : Promise.resolve({
        numPages: count,
        getPage: async (number: number) => ({ number }),
      }),
      destroy: async () => {
        destroyed.push(source);
      },
    };
  };
  return {
    open,
    opened,
    destroyed,
    /** Holds every later opening until the returned function is called. */
    hold(): () => void {
      let release!: () => void;
      gate = new Promise((resolve) => (release = resolve));
      return release;
    },
  };
}
