// A stand-in for the native side, installed before any page script runs: the
// same `sormavine` message handler and channel function the desktop shell
// provides, answering from a script the test gives.
import type { Page } from "playwright-core";

export type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };
export type HostScript = Record<string, Envelope>;
export type HostCall = { cmd: string; args: Record<string, unknown> };
export type Violation = { directive: string; blockedURI: string };

declare global {
  interface Window {
    __fakeHost: { calls: HostCall[]; violations: Violation[]; replies: HostScript };
  }
}

export async function installFakeHost(page: Page, replies: HostScript = {}): Promise<void> {
  await page.addInitScript((script: HostScript) => {
    const state = { calls: [] as HostCall[], violations: [] as Violation[], replies: script };
    window.__fakeHost = state;
    document.addEventListener("securitypolicyviolation", (event) => {
      state.violations.push({ directive: event.effectiveDirective, blockedURI: event.blockedURI });
    });
    const handler = {
      postMessage(text: string): Promise<string> {
        const call = JSON.parse(text) as HostCall;
        state.calls.push(call);
        const reply = state.replies[call.cmd] ?? { ok: false, error: `unknown command ${call.cmd}` };
        return Promise.resolve(JSON.stringify(reply));
      },
    };
    (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { sormavine: handler } };
  }, replies);
}

export function hostCalls(page: Page): Promise<HostCall[]> {
  return page.evaluate(() => window.__fakeHost.calls);
}

export function violations(page: Page): Promise<Violation[]> {
  return page.evaluate(() => window.__fakeHost.violations);
}

/** Hands channel frames to the page in the order given, as the native side would. */
export function deliverFrames(page: Page, frames: unknown[]): Promise<void> {
  return page.evaluate((all) => {
    for (const frame of all) window.__sormavineChannel?.(JSON.stringify(frame));
  }, frames);
}
