// Rules and texts of the review screen's parts (the components around its
// form): what a keystroke in the patient's identity inputs stores and says,
// where an unplaced error's button leads, how an incompatible value reads,
// and the scan dialog's count line.
import { commandErrorMessage } from "../commands/errors";
import { cpfDigits, cpfError as cpfFieldError, cpfMask, dateMask, formatIsoDate, maskedDateError, maskedDateToIso } from "../formats";
import type { Issue } from "../shapes/validation";

export const REVIEW_TEXTS = {
  resultsUpdating: "Os resultados ainda estão sendo atualizados. Tente novamente em instantes.",
  waitForScan: "Aguarde o escaneamento antes de conferir o laudo.",
  validationExpired: "A conferência desta revisão não está mais vigente. Volte e confira novamente.",
  incompatibleRefusal: "O servidor recusou a emissão com uma resposta incompatível. Confira os dados novamente.",
  recalculationFailed: "Não foi possível atualizar os resultados no servidor.",
  alreadyIssued: "Este laudo já foi emitido. Recupere a cópia no Histórico.",
} as const;

/** The local error of a CPF text, by its digits; null when it has none or is valid. */
export function cpfError(text: string): string | null {
  return cpfFieldError(text) ?? null;
}

/** The local error of a birth-date text; null when it is empty or names a real day. */
export function birthDateError(text: string): string | null {
  return maskedDateError(text) ?? null;
}

/** What an identity input does with the draft after a keystroke. */
export type IdentityStore = { kind: "set"; value: string } | { kind: "remove" } | { kind: "keep" };

/** A keystroke's outcome: the text the input shows, its local error, and what the draft stores. */
export type IdentityInput = { text: string; error: string | null; store: IdentityStore };

/** The name input: an empty text removes the name, any other is stored as typed. */
export function typedName(raw: string): IdentityInput {
  return { text: raw, error: null, store: raw === "" ? { kind: "remove" } : { kind: "set", value: raw } };
}

/** The birth-date input: masked as typed; a date is stored only once it names a real day. */
export function typedBirthDate(raw: string): IdentityInput {
  const text = dateMask(raw);
  if (text === "") return { text, error: null, store: { kind: "remove" } };
  const iso = maskedDateToIso(text);
  return iso === undefined ? { text, error: birthDateError(text), store: { kind: "keep" } } : { text, error: null, store: { kind: "set", value: iso } };
}

/** The CPF input: masked as typed; only a valid CPF is stored, as its 11 digits. */
export function typedCpf(raw: string): IdentityInput {
  const text = cpfMask(raw);
  const digits = cpfDigits(text);
  if (digits === "") return { text, error: null, store: { kind: "remove" } };
  const error = cpfError(text);
  return { text, error, store: error === null ? { kind: "set", value: digits } : { kind: "keep" } };
}

/**
 * What the birth-date input shows: the text being typed while it has focus or
 * holds a local error (so the physician sees what is wrong), else the stored date.
 */
export function shownBirthDate(state: { focused: boolean; error: boolean; typed: string; stored: unknown }): string {
  return state.focused || state.error ? state.typed : formatIsoDate(state.stored, "");
}

/** What the CPF input shows, by the same rule. */
export function shownCpf(state: { focused: boolean; error: boolean; typed: string; stored: unknown }): string {
  return state.focused || state.error ? state.typed : cpfMask(typeof state.stored === "string" ? state.stored : "");
}

const allDigits = (value: unknown) => (typeof value === "string" ? value.replace(/[^0-9]/g, "") : "");

/**
 * The CPF text after the stored CPF changed from `before` to `after` (a
 * re-reading, its undo, the patient found at the check, or a keystroke). The
 * text follows the new value unless it is the physician's own: one that
 * already says the new value, or one typed but never stored.
 */
export function followedCpfText(text: string, before: unknown, after: unknown): string {
  const now = typeof after === "string" ? after : "";
  if (now === (typeof before === "string" ? before : "")) return text;
  const typed = allDigits(text);
  if (typed === allDigits(now) || typed !== allDigits(before)) return text;
  return now;
}

/** The button an unplaced error carries, by its route. */
export type NoticeAction =
  | { label: "Abrir Clínica"; kind: "navigate"; route: "clinic" }
  | { label: "Abrir Perfil"; kind: "navigate"; route: "settings" }
  | { label: "Rever paciente"; kind: "back" }
  | { label: "Abrir referências"; kind: "references"; key: string };

/**
 * `referenceKeys`: the keys of the settings the references dialog lists; an
 * error on any other reference key gets no button, since the dialog could
 * not show it.
 */
export function noticeAction(issue: Pick<Issue, "target">, referenceKeys: ReadonlySet<string>): NoticeAction | null {
  switch (issue.target.route) {
    case "clinic":
      return { label: "Abrir Clínica", kind: "navigate", route: "clinic" };
    case "profile":
      return { label: "Abrir Perfil", kind: "navigate", route: "settings" };
    case "patient":
      return { label: "Rever paciente", kind: "back" };
    default: {
      const key = issue.target.field_keys.find((candidate) => referenceKeys.has(candidate));
      return key === undefined ? null : { label: "Abrir referências", kind: "references", key };
    }
  }
}

/** A value read from the file that the report kind does not use, as the physician reads it. */
export function incompatibleValueText(value: unknown): string {
  if (value === null || value === undefined || value === "") return "Sem dado";
  if (Array.isArray(value)) return value.map((item) => (typeof item === "object" && item !== null ? JSON.stringify(item) : String(item))).join(" · ");
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

/** The scan dialog's line about what is attached so far. */
export function attachmentsLine(count: number, bytes: number): string {
  return `${count} de 5 anexos · ${Math.ceil(bytes / 1024)} KB de 12 MB`;
}

/**
 * Runs the screen's scan operation for the scan dialog: what the dialog holds
 * afterwards. Nothing picked (false) closes it without a word; a failure stays
 * in it with its text.
 */
export async function scanDialogOutcome(scan: () => Promise<boolean>): Promise<{ open: boolean; error: string | null }> {
  try {
    return { open: await scan(), error: null };
  } catch (failure) {
    return { open: true, error: commandErrorMessage(failure) };
  }
}
