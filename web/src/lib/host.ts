// The page side of the native bridge.
//
// A call posts {"id", "cmd", "args"} as JSON text to the `sormavine` message
// handler; the native side answers with JSON text {"ok": true, "value": V} or
// {"ok": false, "error": E}, where E is the command's error object or, for a
// refused call, a plain string. A reply that is ready at once is the
// message's own answer; otherwise the message is answered with null and the
// reply arrives later through window.__sormavineReply(id, text).
//
// A channel travels in the arguments as {"__channel": ID}; the native side
// delivers {"id": ID, "index": N, "message": M} ... {"id": ID, "index": N,
// "end": true} through window.__sormavineChannel(text). Frames may overtake
// one another on the way, so arrivals are buffered and handed over in index
// order.

type ScriptHandler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptHandler | undefined> };
    __sormavineChannel?: (text: string) => void;
    __sormavineReply?: (id: unknown, text: unknown) => void;
  }
}

export function nativeHandler(): ScriptHandler | undefined {
  if (typeof window === "undefined") return undefined;
  const handler = window.webkit?.messageHandlers?.sormavine;
  return typeof handler?.postMessage === "function" ? handler : undefined;
}

export function hasNativeHost(): boolean {
  return nativeHandler() !== undefined;
}

/** What a malformed answer of the bridge is turned into: a plain text, like the shell's own refusals. */
export const MALFORMED_REPLY = "resposta do aplicativo em formato inesperado";

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

function parseEnvelope(raw: unknown): Envelope {
  if (typeof raw !== "string") throw MALFORMED_REPLY;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    throw MALFORMED_REPLY;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) throw MALFORMED_REPLY;
  const ok = (parsed as { ok?: unknown }).ok;
  if (ok === true) return { ok, value: (parsed as { value?: unknown }).value ?? null };
  if (ok === false) return { ok, error: (parsed as { error?: unknown }).error };
  throw MALFORMED_REPLY;
}

// Calls whose reply is still to come, by call id.
const awaitingReplies = new Map<string, (raw: unknown) => void>();
let callCount = 0;
// Ids stay unique across reloads of the page: a reply meant for a call of an
// earlier page can never settle a call of this one.
const pageToken =
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

function nextCallId(): string {
  callCount += 1;
  return `${pageToken}-${callCount}`;
}

/**
 * Sends one command. Resolves with the reply value; rejects with whatever the
 * native side rejected with (a command error object or a plain text), or with
 * a plain text when the bridge is missing or its answer is malformed.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = nativeHandler();
  if (!handler) throw "native host unavailable";
  const id = nextCallId();
  // Registered before posting: the late reply may even overtake the answer
  // to the message.
  const later = new Promise<unknown>((resolve) => awaitingReplies.set(id, resolve));
  let raw: unknown;
  try {
    raw = await handler.postMessage(JSON.stringify({ id, cmd, args }));
    if (raw === null || raw === undefined) raw = await later;
  } catch (transport) {
    // A failure of the transport itself carries no command error.
    throw typeof transport === "string" ? transport : String(transport);
  } finally {
    awaitingReplies.delete(id);
  }
  const envelope = parseEnvelope(raw);
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}

/** Entry point the native side calls with a reply that came after its call was answered. */
export function deliverReply(id: unknown, text: unknown): void {
  if (typeof id !== "string") return;
  const settle = awaitingReplies.get(id);
  if (!settle) return;
  awaitingReplies.delete(id);
  settle(text);
}

type ChannelFrame = { index: number; message?: unknown; end?: boolean };

function isFrame(value: unknown): value is ChannelFrame {
  if (typeof value !== "object" || value === null) return false;
  const frame = value as Record<string, unknown>;
  if (!Number.isSafeInteger(frame.index) || (frame.index as number) < 0) return false;
  return frame.end === true || "message" in frame;
}

const channels = new Map<number, Channel<any>>();

// Channel ids, like call ids, stay unique across reloads of the page: frames
// of a session an earlier page started can never reach a channel of this
// one. Each page counts up from a random start below 2^52, which leaves every
// id it can reach a safe integer that survives JSON both ways.
function firstChannelId(): number {
  const words = new Uint32Array(2);
  if (typeof crypto !== "undefined" && typeof crypto.getRandomValues === "function") {
    crypto.getRandomValues(words);
  } else {
    words[0] = Math.floor(Math.random() * 2 ** 32);
    words[1] = Math.floor(Math.random() * 2 ** 32);
  }
  return (words[0] % 2 ** 19) * 2 ** 32 + words[1] + 1;
}

let nextChannelId = firstChannelId();

export class Channel<T = unknown> {
  readonly id: number;
  /** Replaceable at any time; frames are handed to the handler current at delivery. */
  onmessage: (message: T) => void = () => {};
  private next = 0;
  private pending = new Map<number, ChannelFrame>();
  private ended = false;

  constructor(id: number) {
    this.id = id;
  }

  /** Accepts one frame; delivers every frame that is now in order. */
  receive(frame: unknown): void {
    if (this.ended || !isFrame(frame) || frame.index < this.next || this.pending.has(frame.index)) return;
    this.pending.set(frame.index, frame);
    for (;;) {
      const ready = this.pending.get(this.next);
      if (!ready) break;
      this.pending.delete(this.next);
      this.next += 1;
      if (ready.end === true) {
        this.close();
        break;
      }
      try {
        this.onmessage(ready.message as T);
      } catch (error) {
        // A failing handler must not stall the frames queued behind it; the
        // failure is still reported, outside the delivery.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  /** Stops listening; a call that fails before its end marker leaves nothing registered. */
  close(): void {
    this.ended = true;
    this.pending.clear();
    if (channels.get(this.id) === this) channels.delete(this.id);
  }

  get isEnded(): boolean {
    return this.ended;
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

export function openChannel<T = unknown>(): Channel<T> {
  const channel = new Channel<T>(nextChannelId++);
  channels.set(channel.id, channel);
  return channel;
}

/** Entry point the native side calls with one frame as JSON text. */
export function deliverChannelFrame(text: unknown): void {
  if (typeof text !== "string") return;
  let frame: unknown;
  try {
    frame = JSON.parse(text);
  } catch {
    return;
  }
  if (typeof frame !== "object" || frame === null) return;
  const { id } = frame as { id?: unknown };
  if (typeof id !== "number") return;
  channels.get(id)?.receive(frame);
}

if (typeof window !== "undefined") {
  window.__sormavineChannel = deliverChannelFrame;
  window.__sormavineReply = deliverReply;
}
