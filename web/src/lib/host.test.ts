import { afterEach, describe, expect, it, vi } from "vitest";
import { deliverChannelFrame, deliverReply, hasNativeHost, invoke, MALFORMED_REPLY, openChannel } from "./host";
import { installFakeBridge, removeFakeBridge } from "./testing/fake-bridge";

const installHost = installFakeBridge;

afterEach(removeFakeBridge);

describe("invoke", () => {
  it("is unavailable without the message handler", async () => {
    expect(hasNativeHost()).toBe(false);
    (globalThis as any).window = { webkit: { messageHandlers: {} } };
    expect(hasNativeHost()).toBe(false);
    await expect(invoke("get_me")).rejects.toBeTypeOf("string");
  });

  it("posts the command as JSON text and resolves with the value", async () => {
    const posted = installHost(() => JSON.stringify({ ok: true, value: { a: [1, "ç"] } }));
    expect(hasNativeHost()).toBe(true);
    await expect(invoke("get_training", { reportKind: "abdome" })).resolves.toEqual({ a: [1, "ç"] });
    expect(posted).toEqual([{ cmd: "get_training", args: { reportKind: "abdome" } }]);
    await invoke("get_me");
    expect(posted[1]).toEqual({ cmd: "get_me", args: {} });
  });

  it("resolves a reply without a value as null", async () => {
    installHost(() => JSON.stringify({ ok: true }));
    await expect(invoke("logout")).resolves.toBeNull();
  });

  const rejections: [string, unknown, unknown][] = [
    [
      "the command error object, members beyond code and message included",
      { ok: false, error: { code: "unauthorized", message: "Entre novamente para continuar.", status: 401 } },
      { code: "unauthorized", message: "Entre novamente para continuar.", status: 401 },
    ],
    ["the plain text of a refused call", { ok: false, error: "missing key `id` for command `open_report_pdf`" }, "missing key `id` for command `open_report_pdf`"],
  ];
  it.each(rejections)("rejects with %s", async (_name, envelope, expected) => {
    installHost(() => JSON.stringify(envelope));
    await expect(invoke("x")).rejects.toEqual(expected);
  });

  const malformed: [string, unknown][] = [
    ["a non-text answer", { ok: true }],
    ["text that is not JSON", "{ok"],
    ["an envelope without ok", JSON.stringify({ value: 1 })],
    ["an array", JSON.stringify([true])],
    ["ok that is not a boolean", JSON.stringify({ ok: "true", value: 1 })],
  ];
  it.each(malformed)("rejects %s with a plain text", async (_name, raw) => {
    installHost(() => raw);
    await expect(invoke("x")).rejects.toBe(MALFORMED_REPLY);
  });

  it("rejects a failed transport with a plain text", async () => {
    installHost(() => {
      throw new Error("gone");
    });
    await expect(invoke("x")).rejects.toBeTypeOf("string");
  });
});

describe("replies that come after the call was answered", () => {
  // A handler that answers every message with `answer` and keeps the ids it saw.
  function installLateHost(answer: unknown): string[] {
    const ids: string[] = [];
    (globalThis as any).window = {
      webkit: {
        messageHandlers: {
          sormavine: {
            postMessage: async (text: string) => {
              ids.push(JSON.parse(text).id);
              return answer;
            },
          },
        },
      },
    };
    return ids;
  }

  it("gives every call an id of its own", async () => {
    const ids = installLateHost(JSON.stringify({ ok: true, value: 1 }));
    await Promise.all([invoke("a"), invoke("b"), invoke("c")]);
    expect(new Set(ids).size).toBe(3);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{1,64}$/);
  });

  const late: [string, unknown, unknown, "resolves" | "rejects", unknown][] = [
    ["a value after null", null, { ok: true, value: { a: 1 } }, "resolves", { a: 1 }],
    ["a value after undefined", undefined, { ok: true, value: "x" }, "resolves", "x"],
    ["a command error after null", null, { ok: false, error: { code: "c", message: "m" } }, "rejects", { code: "c", message: "m" }],
  ];
  it.each(late)("settles with %s", async (_name, answer, envelope, how, expected) => {
    const ids = installLateHost(answer);
    const call = invoke("slow");
    await new Promise((r) => setTimeout(r, 0));
    expect(ids).toHaveLength(1);
    deliverReply(ids[0], JSON.stringify(envelope));
    if (how === "resolves") await expect(call).resolves.toEqual(expected);
    else await expect(call).rejects.toEqual(expected);
  });

  it("takes a reply that overtakes the answer to its message", async () => {
    let answer!: (value: unknown) => void;
    let id = "";
    (globalThis as any).window = {
      webkit: {
        messageHandlers: {
          sormavine: {
            postMessage: (text: string) => {
              id = JSON.parse(text).id;
              return new Promise((resolve) => (answer = resolve));
            },
          },
        },
      },
    };
    const call = invoke("slow");
    deliverReply(id, JSON.stringify({ ok: true, value: "early" }));
    answer(null);
    await expect(call).resolves.toBe("early");
  });

  it("ignores replies for no waiting call, and a second reply for one", async () => {
    const ids = installLateHost(null);
    const call = invoke("slow");
    await new Promise((r) => setTimeout(r, 0));
    deliverReply(42, JSON.stringify({ ok: true, value: "id that is no text" }));
    deliverReply(`${ids[0]}x`, JSON.stringify({ ok: true, value: "another id" }));
    deliverReply(ids[0], JSON.stringify({ ok: true, value: "first" }));
    deliverReply(ids[0], JSON.stringify({ ok: true, value: "second" }));
    await expect(call).resolves.toBe("first");
  });

  it("rejects a malformed late reply with a plain text", async () => {
    const ids = installLateHost(null);
    const call = invoke("slow");
    await new Promise((r) => setTimeout(r, 0));
    deliverReply(ids[0], { ok: true });
    await expect(call).rejects.toBe(MALFORMED_REPLY);
  });
});

describe("ordered channel", () => {
  function frame(id: number, index: number, rest: Record<string, unknown>): string {
    return JSON.stringify({ id, index, ...rest });
  }

  it("numbers channels from a start of each page's own, as safe integers", async () => {
    const starts = new Set<number>();
    for (let page = 0; page < 5; page += 1) {
      vi.resetModules();
      const fresh = await import("./host");
      const first = fresh.openChannel();
      const second = fresh.openChannel();
      expect(Number.isSafeInteger(first.id) && first.id > 0).toBe(true);
      expect(second.id).toBe(first.id + 1);
      expect(first.id).toBeLessThan(2 ** 52);
      starts.add(first.id);
      first.close();
      second.close();
    }
    // Five pages starting from 1 would all share their ids.
    expect(starts.size).toBe(5);
  });

  it("serialises as its channel reference", () => {
    const channel = openChannel();
    expect(JSON.parse(JSON.stringify({ events: channel }))).toEqual({ events: { __channel: channel.id } });
    channel.close();
  });

  it("buffers early arrivals, delivers in index order and ends on the end marker", () => {
    const channel = openChannel<string>();
    const got: string[] = [];
    channel.onmessage = (m) => got.push(m);
    deliverChannelFrame(frame(channel.id, 2, { message: "c" }));
    deliverChannelFrame(frame(channel.id, 3, { end: true }));
    expect(got).toEqual([]);
    deliverChannelFrame(frame(channel.id, 0, { message: "a" }));
    expect(got).toEqual(["a"]);
    expect(channel.isEnded).toBe(false);
    deliverChannelFrame(frame(channel.id, 1, { message: "b" }));
    expect(got).toEqual(["a", "b", "c"]);
    expect(channel.isEnded).toBe(true);
    deliverChannelFrame(frame(channel.id, 4, { message: "late" }));
    expect(got).toEqual(["a", "b", "c"]);
  });

  it("hands each frame to the handler current at delivery", () => {
    const channel = openChannel<number>();
    const first: number[] = [];
    const second: number[] = [];
    channel.onmessage = (m) => first.push(m);
    deliverChannelFrame(frame(channel.id, 0, { message: 0 }));
    channel.onmessage = (m) => second.push(m);
    deliverChannelFrame(frame(channel.id, 1, { message: null }));
    expect(first).toEqual([0]);
    expect(second).toEqual([null]);
    channel.close();
  });

  it("keeps channels apart", () => {
    const a = openChannel<string>();
    const b = openChannel<string>();
    const got: string[] = [];
    a.onmessage = (m) => got.push(`a:${m}`);
    b.onmessage = (m) => got.push(`b:${m}`);
    deliverChannelFrame(frame(b.id, 0, { message: "x" }));
    deliverChannelFrame(frame(a.id, 0, { message: "y" }));
    expect(got).toEqual(["b:x", "a:y"]);
    a.close();
    b.close();
  });

  it("ignores junk", () => {
    const channel = openChannel<unknown>();
    const got: unknown[] = [];
    channel.onmessage = (m) => got.push(m);
    const junk: unknown[] = [
      42,
      "not json",
      "null",
      "[]",
      JSON.stringify({ index: 0, message: "no id" }),
      JSON.stringify({ id: String(channel.id), index: 0, message: "id as text" }),
      frame(channel.id + 1000, 0, { message: "unknown channel" }),
      frame(channel.id, -1, { message: "negative" }),
      frame(channel.id, 0.5, { message: "fraction" }),
      JSON.stringify({ id: channel.id, index: "0", message: "index as text" }),
      frame(channel.id, 0, {}),
      frame(channel.id, 0, { end: "yes" }),
    ];
    for (const text of junk) deliverChannelFrame(text);
    expect(got).toEqual([]);
    deliverChannelFrame(frame(channel.id, 0, { message: "first" }));
    deliverChannelFrame(frame(channel.id, 0, { message: "again" }));
    deliverChannelFrame(frame(channel.id, 2, { message: "third" }));
    deliverChannelFrame(frame(channel.id, 2, { message: "third twice" }));
    deliverChannelFrame(frame(channel.id, 1, { message: "second" }));
    expect(got).toEqual(["first", "second", "third"]);
    channel.close();
  });

  it("keeps delivering after a handler throws", async () => {
    const channel = openChannel<string>();
    const got: string[] = [];
    const reported: unknown[] = [];
    const queue = globalThis.queueMicrotask;
    globalThis.queueMicrotask = (task) => queue(() => {
      try {
        task();
      } catch (error) {
        reported.push(error);
      }
    });
    try {
      channel.onmessage = (m) => {
        got.push(m);
        if (m === "a") throw new Error("handler failed");
      };
      deliverChannelFrame(frame(channel.id, 1, { message: "b" }));
      deliverChannelFrame(frame(channel.id, 0, { message: "a" }));
      await Promise.resolve();
      expect(got).toEqual(["a", "b"]);
      expect(reported).toHaveLength(1);
    } finally {
      globalThis.queueMicrotask = queue;
      channel.close();
    }
  });

  it("forgets a closed channel", () => {
    const channel = openChannel<string>();
    const got: string[] = [];
    channel.onmessage = (m) => got.push(m);
    channel.close();
    deliverChannelFrame(frame(channel.id, 0, { message: "after close" }));
    expect(got).toEqual([]);
  });
});
