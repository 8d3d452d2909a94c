// The native side of a dictation session as the page sees it: the channel the
// page passed to `start_dictation`, and events written to it in order.
import type { Page } from "playwright-core";
import { expect } from "vitest";
import { deliverFrames, holdReplies, hostCalls, type HostScript } from "./fake-host";

export const DICTATION_HOST: HostScript = {
  start_dictation: { ok: true, value: null },
  stop_dictation: { ok: true, value: null },
};

export type Session = { builder: unknown; emit(...messages: unknown[]): Promise<void> };

const starts = async (page: Page) => (await hostCalls(page)).filter((call) => call.cmd === "start_dictation");

/** Holds the next start's reply, presses `press`, and returns the session it opened. */
export async function startSession(page: Page, press: () => Promise<void>): Promise<Session> {
  const before = (await starts(page)).length;
  await holdReplies(page, "start_dictation");
  await press();
  await expect.poll(async () => (await starts(page)).length).toBe(before + 1);
  const call = (await starts(page))[before];
  const id = (call.args.events as { __channel: number }).__channel;
  let index = 0;
  return {
    builder: call.args.builder,
    emit: (...messages) => deliverFrames(page, messages.map((message) => ({ id, index: index++, message }))),
  };
}

export const stops = async (page: Page) => (await hostCalls(page)).filter((call) => call.cmd === "stop_dictation").map((call) => call.args);

export const transcript = (confirmed: string, provisional: string) => ({
  type: "transcript",
  confirmed,
  provisional,
  display_body: null,
  cursor_utf16: null,
  display_cursor_utf16: null,
});

export const documentEvent = (body: string, cursor: number | null, captured = "") => ({
  type: "document",
  body,
  captured_speech: captured,
  instruction: "",
  provisional: "",
  display_body: null,
  cursor_utf16: cursor,
  display_cursor_utf16: null,
});
