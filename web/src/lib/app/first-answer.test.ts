import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/deferred";
import { answerOrPause, askFirstLoad } from "./first-answer";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("answerOrPause", () => {
  it.each([
    ["an answer", (d: ReturnType<typeof deferred<string>>) => d.resolve("loggedOut")],
    ["a failure", (d: ReturnType<typeof deferred<string>>) => d.reject(new Error("sem rede"))],
  ])("settles with %s before the pause ends", async (_, settle) => {
    const answer = deferred<string>();
    let done = false;
    void answerOrPause(answer.promise, 150).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toBe(false);
    settle(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });

  it("settles when the pause ends without an answer", async () => {
    let done = false;
    void answerOrPause(new Promise(() => {}), 150).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(149);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});

describe("askFirstLoad", () => {
  const held = { status: "authenticated", session: { user: {} } };
  const failure = { code: "network_error", message: "Sem rede." };
  it.each([
    ["no stored session", () => Promise.resolve({ status: "loggedOut" }), {}, null, []],
    ["a failed start-up answer", () => Promise.reject(failure), {}, null, []],
    ["an authenticated answer without a session", () => Promise.resolve({ status: "authenticated" }), {}, null, []],
    ["a held session", () => Promise.resolve(held), {}, { profile: "perfil", catalog: "catálogo" }, ["me", "schema", "screens"]],
    ["a failed profile", () => Promise.resolve(held), { me: failure }, null, ["me", "schema", "screens"]],
    ["a failed catalog", () => Promise.resolve(held), { schema: failure }, null, ["me", "schema", "screens"]],
    ["screens' code that failed", () => Promise.resolve(held), { screens: failure }, { profile: "perfil", catalog: "catálogo" }, ["me", "schema", "screens"]],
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
