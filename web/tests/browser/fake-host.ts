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
    __fakeHost: {
      calls: HostCall[];
      violations: Violation[];
      replies: HostScript;
      /** Commands whose replies wait for `releaseReplies`. */
      holding: string[];
      waiting: { cmd: string; release: () => void }[];
    };
  }
}

export async function installFakeHost(page: Page, replies: HostScript = {}): Promise<void> {
  await page.addInitScript((script: HostScript) => {
    const state = {
      calls: [] as HostCall[],
      violations: [] as Violation[],
      replies: script,
      holding: [] as string[],
      waiting: [] as { cmd: string; release: () => void }[],
    };
    window.__fakeHost = state;
    document.addEventListener("securitypolicyviolation", (event) => {
      state.violations.push({ directive: event.effectiveDirective, blockedURI: event.blockedURI });
    });
    const handler = {
      postMessage(text: string): Promise<string | null> {
        const { id, ...call } = JSON.parse(text) as HostCall & { id: string };
        state.calls.push(call);
        // The reply is read when it is sent, so a test may change it while the call waits.
        const reply = () => JSON.stringify(state.replies[call.cmd] ?? { ok: false, error: `unknown command ${call.cmd}` });
        if (!state.holding.includes(call.cmd)) return Promise.resolve(reply());
        // As the native side does with a reply that is not ready at once: the
        // message is answered with null and the reply follows on its own.
        state.waiting.push({ cmd: call.cmd, release: () => window.__sormavineReply?.(id, reply()) });
        return Promise.resolve(null);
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

/** From now on the command's reply is set to `envelope`. */
export function setReply(page: Page, cmd: string, envelope: Envelope): Promise<void> {
  return page.evaluate(([name, value]) => void (window.__fakeHost.replies[name] = value), [cmd, envelope] as const);
}

/** Replies to `cmd` wait until `releaseReplies`, as a slow service would. */
export function holdReplies(page: Page, cmd: string): Promise<void> {
  return page.evaluate((name) => void window.__fakeHost.holding.push(name), cmd);
}

/** Sends every reply of `cmd` held so far, and stops holding it. */
export function releaseReplies(page: Page, cmd: string): Promise<void> {
  return page.evaluate((name) => {
    const host = window.__fakeHost;
    host.holding = host.holding.filter((held) => held !== name);
    const ready = host.waiting.filter((call) => call.cmd === name);
    host.waiting = host.waiting.filter((call) => call.cmd !== name);
    for (const call of ready) call.release();
  }, cmd);
}

/** Sends the latest held reply of `cmd` alone, as a service answering a later call first; the earlier ones stay held. */
export function releaseLatestReply(page: Page, cmd: string): Promise<void> {
  return page.evaluate((name) => {
    const host = window.__fakeHost;
    const latest = host.waiting.map((call) => call.cmd).lastIndexOf(name);
    if (latest < 0) throw new Error(`no reply of ${name} is held`);
    const [call] = host.waiting.splice(latest, 1);
    call.release();
  }, cmd);
}
