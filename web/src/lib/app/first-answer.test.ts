import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/deferred";
import { answerOrPause, askFirstLoad, takeAhead } from "./first-answer";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("answerOrPause", () => {
  const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
  it.each([
    ["an answer", (d: ReturnType<typeof deferred<string>>) => d.resolve("loggedOut")],
    ["a failure", (d: ReturnType<typeof deferred<string>>) => d.reject(new Error("sem rede"))],
  ])("settles with %s before the pause ends", async (_, settle) => {
    const answer = deferred<string>();
    let done = false;
    void answerOrPause(answer.promise, pause(150)).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toBe(false);
    settle(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });

  it("settles when the pause ends without an answer", async () => {
    let done = false;
    void answerOrPause(new Promise(() => {}), pause(150)).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(149);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});

describe("askFirstLoad", () => {
  const held = { status: "authenticated", session: { user: {} } };
  const failure = { code: "network_error", message: "Sem rede." };
  const got = (value: string) => ({ status: "fulfilled", value });
  const lost = { status: "rejected", reason: failure };
  const both = { profile: got("perfil"), catalog: got("catálogo") };
  it.each([
    ["no stored session", () => Promise.resolve({ status: "loggedOut" }), {}, null, []],
    ["a failed start-up answer", () => Promise.reject(failure), {}, null, []],
    ["an authenticated answer without a session", () => Promise.resolve({ status: "authenticated" }), {}, null, []],
    ["a held session", () => Promise.resolve(held), {}, both, ["me", "schema", "screens"]],
    ["a failed profile", () => Promise.resolve(held), { me: failure }, { ...both, profile: lost }, ["me", "schema", "screens"]],
    ["a failed catalog", () => Promise.resolve(held), { schema: failure }, { ...both, catalog: lost }, ["me", "schema", "screens"]],
    ["screens' code that failed", () => Promise.resolve(held), { screens: failure }, both, ["me", "schema", "screens"]],
  ])("%s", async (_, storedSession, failing: Record<string, unknown>, expected, expectedAsked) => {
    const asked: string[] = [];
    const question = (name: string, value: string) => () => {
      asked.push(name);
      return name in failing ? Promise.reject(failing[name]) : Promise.resolve(value);
    };
    const { answers, ready } = askFirstLoad(storedSession(), {
      getMe: question("me", "perfil"),
      getReportSchema: question("schema", "catálogo"),
      screens: question("screens", "código"),
    });
    await ready;
    expect([await answers, asked]).toEqual([expected, expectedAsked]);
  });

  it("is ready only once both answers and the screens' code are in", async () => {
    const schema = deferred<string>();
    const screens = deferred<unknown>();
    let ready = false;
    const first = askFirstLoad(Promise.resolve(held), {
      getMe: () => Promise.resolve("perfil"),
      getReportSchema: () => schema.promise,
      screens: () => screens.promise,
    });
    void first.ready.then(() => (ready = true));
    schema.resolve("catálogo");
    await vi.advanceTimersByTimeAsync(0);
    expect(ready).toBe(false);
    screens.resolve({});
    await vi.advanceTimersByTimeAsync(0);
    expect(ready).toBe(true);
  });
});

describe("takeAhead", () => {
  const unauthorized = { code: "unauthorized", message: "Sessão encerrada." };
  const failure = { code: "network_error", message: "Sem rede." };
  const isUnauthorized = (f: unknown) => (f as { code?: string }).code === "unauthorized";
  it.each([
    ["nothing asked ahead", undefined, "asked again", 1],
    ["no answer ahead", Promise.resolve(undefined), "asked again", 1],
    ["an answer", Promise.resolve({ status: "fulfilled", value: "adiantado" } as const), "adiantado", 0],
    ["a failure", Promise.resolve({ status: "rejected", reason: failure } as const), failure, 0],
    ["an unauthorized failure", Promise.resolve({ status: "rejected", reason: unauthorized } as const), "asked again", 1],
  ])("%s", async (_, ahead, expected, asks) => {
    let asked = 0;
    const outcome = await takeAhead(ahead, async () => (asked++, "asked again"), isUnauthorized).catch((f: unknown) => f);
    expect([outcome, asked]).toEqual([expected, asks]);
  });
});
