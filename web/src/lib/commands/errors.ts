// The one error form every screen handles.
import * as v from "valibot";
import { IssueList, type Issue } from "../shapes/validation";

export type CommandError = { code: string; message: string; status?: number; issues?: unknown };

export const NATIVE_HOST_UNAVAILABLE: CommandError = {
  code: "native_host_unavailable",
  message: "Abra esta interface pelo aplicativo Sormavine Desktop.",
};
export const NATIVE_ERROR: CommandError = {
  code: "native_error",
  message: "O aplicativo não conseguiu concluir esta ação.",
};
export const INVALID_SERVER_RESPONSE: CommandError = {
  code: "invalid_server_response",
  message: "O servidor devolveu uma resposta incompatível com esta versão do aplicativo.",
};
const GENERIC_FAILURE = "Não foi possível concluir esta ação.";

/** A fresh copy, so no caller can change the shared constants. */
export function clientError(error: CommandError): CommandError {
  return { code: error.code, message: error.message };
}

export function isCommandError(value: unknown): value is CommandError {
  if (typeof value !== "object" || value === null) return false;
  const { code, message } = value as { code?: unknown; message?: unknown };
  return typeof code === "string" && typeof message === "string";
}

export function commandErrorMessage(error: unknown): string {
  return isCommandError(error) ? error.message : GENERIC_FAILURE;
}

/** The service's list of missing fields, only when every element is a well-formed issue. */
export function missingFieldIssues(error: unknown): Issue[] | undefined {
  if (!isCommandError(error) || error.code !== "missing_required_fields") return undefined;
  const parsed = v.safeParse(IssueList, error.issues);
  return parsed.success ? parsed.output : undefined;
}
