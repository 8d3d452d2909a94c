// How training samples read, and which sample files the screen may show.
import type { Report, Training, TrainingFile, TrainingSample } from "../shapes";

const STATUS_LABELS: Record<string, string> = {
  queued: "Na fila",
  processing: "Analisando",
  incorporated: "Incorporada",
  redundant: "Sem novidades",
  review: "Revisar",
  failed: "Não processada",
};
const BUSY_STATUSES = new Set(["queued", "processing"]);

export const POLL_INTERVAL_MS = 2_000;
/** The sample view shows at most this many pages of a PDF sample. */
export const MAX_SAMPLE_PAGES = 10;

export function statusLabel(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status] : "";
}

/** Still learning while some sample waits in the queue or is being analysed. */
export function isTrainingBusy(training: Pick<Training, "samples">): boolean {
  return training.samples.some((sample) => BUSY_STATUSES.has(sample.status));
}

export function purposeLabel(purpose: string): string {
  if (purpose === "capture") return "Leitura dos dados";
  if (purpose === "writing") return "Redação";
  return "Apresentação";
}

export function sampleSummary(sample: Pick<TrainingSample, "summary">): string {
  return sample.summary === "" ? "Amostra preservada para análise." : sample.summary;
}

/** Catalog order; a plain substring of the lower-cased title, accents included. */
export function matchingReports<R extends Pick<Report, "title">>(reports: readonly R[], search: string): R[] {
  const wanted = search.toLocaleLowerCase("pt-BR");
  return reports.filter((report) => report.title.toLocaleLowerCase("pt-BR").includes(wanted));
}

export type SampleOriginal = { kind: "pdf"; data: Uint8Array } | { kind: "image"; url: string } | { kind: "other" };

// Types a web view decodes as pictures and nothing else: a sample's file comes
// from outside, and its type only ever becomes an image's source.
const IMAGE_TYPES = new Set(["image/jpeg", "image/png", "image/webp"]);
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/** The media type without its parameters, in lower case ("Image/JPEG; q=1" → "image/jpeg"). */
function essence(mimeType: string): string {
  return mimeType.split(";", 1)[0].trim().toLowerCase();
}

/** What the sample view can show of a downloaded sample file; throws when its bytes are not base64. */
export function sampleOriginal(file: TrainingFile): SampleOriginal {
  const type = essence(file.mime_type);
  if (!BASE64.test(file.base64) || file.base64.length % 4 !== 0) throw new Error("sample file is not base64");
  if (type === "application/pdf") return { kind: "pdf", data: decodeBase64(file.base64) };
  if (IMAGE_TYPES.has(type)) return { kind: "image", url: `data:${type};base64,${file.base64}` };
  return { kind: "other" };
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
