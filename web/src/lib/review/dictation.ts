// The page's side of a dictation session: the session calls over the bridge,
// the readers of the service's messages, and the texts the client shows.
import { invoke, openChannel } from "$lib/host";
import type { JsonObject } from "./values";

/** What the service is told about the report being written (editor mode). */
export type BuilderContext = { report_kind: string; style_guide?: string; extracted: JsonObject };

export const DICTATION_PHASE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  processing: "Processando fala…",
  connecting: "Conectando o serviço de voz…",
  transcribing: "Concluindo a transcrição…",
  editing: "Aplicando suas alterações…",
  formatting: "Organizando o laudo…",
});

export const DICTATION_TEXTS = Object.freeze({
  interrupted: "O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar.",
  invalidEdit: "Resultado de edição inválido ou desatualizado. O texto foi preservado.",
  invalidDocument: "Resposta inválida do editor de voz (document_body ausente). O texto foi preservado.",
  finishingFallback: "Concluindo ditado",
  stop: "Encerrar ditado",
  start: "Ditar conclusão",
});

export function phaseLabel(phase: string): string | undefined {
  return Object.hasOwn(DICTATION_PHASE_LABELS, phase) ? DICTATION_PHASE_LABELS[phase] : undefined;
}

/** The microphone button's accessible name. */
export function microphoneLabel(state: { dictating: boolean; finishing: boolean; phase: string }): string {
  if (state.finishing) return phaseLabel(state.phase) ?? DICTATION_TEXTS.finishingFallback;
  return state.dictating ? DICTATION_TEXTS.stop : DICTATION_TEXTS.start;
}

/** The object sent ahead of the audio: "type" first, then the context, the text and the caret. */
export function builderObject(context: BuilderContext, body: string, caret: number | null): JsonObject {
  const object: JsonObject = { type: "builder", report_kind: context.report_kind };
  if (context.style_guide !== undefined) object.style_guide = context.style_guide;
  object.extracted = context.extracted;
  object.auto_intent = true;
  object.body = body;
  if (caret !== null) object.cursor_utf16 = Math.min(Math.max(caret, 0), body.length);
  return object;
}

/**
 * Opens a session: a fresh ordered channel carries its events to `onmessage`.
 * Settles when the session is over, with the command's own rejection; no
 * normalising and no sign-out, unlike the command client.
 */
export async function startDictationSession(onmessage: (message: unknown) => void, builder: JsonObject | null = null): Promise<unknown> {
  const events = openChannel<unknown>();
  events.onmessage = onmessage;
  try {
    return await invoke("start_dictation", { events, builder });
  } finally {
    // The native side ends the channel ahead of its reply; a call refused
    // before any session existed must not leave the channel registered.
    events.close();
  }
}

export function stopDictationSession(cancel = false): Promise<unknown> {
  return invoke("stop_dictation", { cancel });
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function readDocumentMessage(message: unknown): { body: string; cursor: unknown } | undefined {
  if (!isObject(message) || typeof message.body !== "string") return undefined;
  return { body: message.body, cursor: message.cursor_utf16 };
}

export type EditConfirmation = { original: string; proposed: string; removed: string[]; added: string[] };

const isTextArray = (value: unknown): value is string[] => Array.isArray(value) && value.every((item) => typeof item === "string");

export function readEditConfirmation(message: unknown): EditConfirmation | undefined {
  if (!isObject(message) || message.type !== "edit_confirmation") return undefined;
  const { original_body: original, proposed_body: proposed, removed, added } = message;
  if (typeof original !== "string" || typeof proposed !== "string" || !isTextArray(removed) || !isTextArray(added)) return undefined;
  return { original, proposed, removed, added };
}

/** The proposed text, only when the edit was made from exactly the current text. */
export function applyEditConfirmation(edit: EditConfirmation, currentText: string): string | undefined {
  return edit.original === currentText ? edit.proposed : undefined;
}

export function joinSpeech(a: string, b: string): string {
  if (b === "") return a;
  if (a === "" || /\s$/u.test(a)) return a + b;
  return `${a} ${b}`;
}
