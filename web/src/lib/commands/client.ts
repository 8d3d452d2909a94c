// The page's one way to call the native side: every failure becomes a
// command error, `unauthorized` signs the physician out, and every reply that
// is read is checked against its declared shape first.
import * as v from "valibot";
import { hasNativeHost as bridgePresent, invoke } from "../host";
import { BootstrapResult } from "../shapes/session";
import {
  clientError,
  INVALID_SERVER_RESPONSE,
  isCommandError,
  NATIVE_ERROR,
  NATIVE_HOST_UNAVAILABLE,
  type CommandError,
} from "./errors";

export { commandErrorMessage, isCommandError, missingFieldIssues, type CommandError } from "./errors";

export type CommandArgs = Record<string, unknown>;
type UnauthorizedHandler = (error: CommandError) => void;

let unauthorizedHandler: UnauthorizedHandler | undefined;

export function hasNativeHost(): boolean {
  return bridgePresent();
}

/** Holds at most one handler; the returned function clears it only while it is still this one. */
export function setUnauthorizedHandler(handler: UnauthorizedHandler): () => void {
  unauthorizedHandler = handler;
  return () => {
    if (unauthorizedHandler === handler) unauthorizedHandler = undefined;
  };
}

export async function invokeCommand(name: string, args: CommandArgs = {}): Promise<unknown> {
  if (!hasNativeHost()) throw clientError(NATIVE_HOST_UNAVAILABLE);
  try {
    return await invoke(name, args);
  } catch (rejection) {
    if (!isCommandError(rejection)) throw clientError(NATIVE_ERROR);
    if (rejection.code === "unauthorized") unauthorizedHandler?.(rejection);
    throw rejection;
  }
}

export async function invokeParsed<S extends v.GenericSchema>(
  shape: S,
  name: string,
  args: CommandArgs = {},
): Promise<v.InferOutput<S>> {
  const reply = await invokeCommand(name, args);
  const parsed = v.safeParse(shape, reply);
  if (!parsed.success) throw clientError(INVALID_SERVER_RESPONSE);
  return parsed.output;
}

/** Start-up outside the desktop host behaves as signed out, without a call. */
export async function bootstrapSessionCall(): Promise<BootstrapResult> {
  if (!hasNativeHost()) return { status: "loggedOut" };
  return invokeParsed(BootstrapResult, "bootstrap_session");
}
