import { flushSync } from "svelte";
import { describe, expect, it } from "vitest";
import { Loader, useLoader } from "./loader.svelte";

type Call = { resolve: (value: string) => void; reject: (reason: unknown) => void };

/** A fetch whose calls the test answers one by one, in any order. */
function scripted() {
  const calls: Call[] = [];
  const fetch = () => new Promise<string>((resolve, reject) => calls.push({ resolve, reject }));
  return { calls, fetch };
}

const settle = () => new Promise((resolve) => setTimeout(resolve));
const view = (loader: Loader<string>) => ({ status: loader.status, value: loader.value, loading: loader.loading, error: loader.error });

describe("a screen's loader", () => {
  it("starts when the component mounts and drops the answer once it is gone", async () => {
    const { calls, fetch } = scripted();
    let loader!: Loader<string>;
    const unmount = $effect.root(() => {
      loader = useLoader(fetch);
    });
    expect(calls).toHaveLength(0);
    flushSync();
    expect(calls).toHaveLength(1);
    expect(view(loader)).toEqual({ status: "loading", value: undefined, loading: true, error: null });

    unmount();
    calls[0].resolve("late");
    await settle();
    expect(loader.value).toBeUndefined();
  });

  it.each([
    ["a command error shows its message", { code: "network_error", message: "Sem rede." }, "Sem rede."],
    ["anything else shows the generic message", new TypeError("x"), "Não foi possível concluir esta ação."],
  ])("%s, and a retry loads again", async (_, failure, message) => {
    const { calls, fetch } = scripted();
    const loader = new Loader(fetch);
    void loader.load();
    calls[0].reject(failure);
    await settle();
    expect(view(loader)).toEqual({ status: "error", value: undefined, loading: false, error: message });

    void loader.load();
    expect(view(loader)).toEqual({ status: "loading", value: undefined, loading: true, error: null });
    calls[1].resolve("ok");
    await settle();
    expect(view(loader)).toEqual({ status: "ready", value: "ok", loading: false, error: null });
  });

  it("shows no error for `unauthorized`: the sign-out has already taken the screen away", async () => {
    const { calls, fetch } = scripted();
    const loader = new Loader(fetch);
    void loader.load();
    calls[0].reject({ code: "unauthorized", message: "Entre novamente para continuar." });
    await settle();
    expect(view(loader)).toEqual({ status: "loading", value: undefined, loading: false, error: null });
  });

  it("keeps the last answer while loading again and after a failed reload", async () => {
    const { calls, fetch } = scripted();
    const loader = new Loader(fetch);
    void loader.load();
    calls[0].resolve("first");
    await settle();
    void loader.load();
    expect(view(loader)).toEqual({ status: "ready", value: "first", loading: true, error: null });
    calls[1].reject({ code: "server_error", message: "Falhou." });
    await settle();
    expect(view(loader)).toEqual({ status: "ready", value: "first", loading: false, error: "Falhou." });
  });

  it.each([
    ["answer", (call: Call) => call.resolve("old")],
    ["failure", (call: Call) => call.reject({ code: "server_error", message: "Falhou." })],
  ])("takes only the newest load: a late %s of an older one changes nothing", async (_, settleOld) => {
    const { calls, fetch } = scripted();
    const loader = new Loader(fetch);
    void loader.load();
    void loader.load();
    calls[1].resolve("new");
    await settle();
    settleOld(calls[0]);
    await settle();
    expect(view(loader)).toEqual({ status: "ready", value: "new", loading: false, error: null });
  });

  it("takes a value the screen got from a change and drops the load still running", async () => {
    const { calls, fetch } = scripted();
    const loader = new Loader(fetch);
    void loader.load();
    loader.set("saved");
    calls[0].resolve("stale");
    await settle();
    expect(view(loader)).toEqual({ status: "ready", value: "saved", loading: false, error: null });
  });
});
