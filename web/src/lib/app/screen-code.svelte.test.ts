import { describe, expect, it } from "vitest";
import { deferred, settle } from "../testing/deferred";
import { ScreenCode } from "./screen-code.svelte";


describe("ScreenCode", () => {
  it("fetches once, however often it is asked, and keeps what arrived", async () => {
    const arrival = deferred<{ name: string }>();
    let fetches = 0;
    const code = new ScreenCode(() => (fetches++, arrival.promise));
    expect(code.state).toBe("loading");
    code.load();
    code.load();
    arrival.resolve({ name: "telas" });
    await settle();
    code.load();
    expect([fetches, code.state, code.module]).toEqual([1, "ready", { name: "telas" }]);
  });

  it("after a failed fetch, a new request fetches again", async () => {
    const answers = [() => Promise.reject(new Error("sem arquivo")), () => Promise.resolve("telas")];
    const code = new ScreenCode(() => answers.shift()!());
    code.load();
    await settle();
    expect(code.state).toBe("failed");
    code.load();
    expect(code.state).toBe("loading");
    await settle();
    expect([code.state, code.module]).toEqual(["ready", "telas"]);
  });
});
