import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/deferred";
import { answerOrPause } from "./first-answer";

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
