// The page side of the native bridge.
//
// A call posts {"cmd", "args"} as JSON text to the `sormavine` message
// handler; the native side always answers with JSON text
// {"ok": true, "value": V} or {"ok": false, "error": E}, where E is the
// command's error object or, for a refused call, a plain string.
//
// A channel is an argument {"__channel": ID}; the native side delivers
// {"index": N, "message": M} ... {"index": N, "end": true} through
// window.__sormavineChannel(text), possibly out of order with respect to
// the page's own promises, so arrivals are buffered and handed over in index
// order.

type ScriptHandler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptHandler | undefined> };
    __sormavineChannel?: (text: string) => void;
  }
}

export function nativeHandler(): ScriptHandler | undefined {
  if (typeof window === "undefined") return undefined;
  return window.webkit?.messageHandlers?.sormavine;
}

export function hasNativeHost(): boolean {
  return nativeHandler() !== undefined;
}

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

function parseEnvelope(raw: unknown): Envelope {
  if (typeof raw !== "string") throw new Error("resposta do aplicativo em formato inesperado");
  const parsed: unknown = JSON.parse(raw);
  if (typeof parsed !== "object" || parsed === null || !("ok" in parsed)) {
    throw new Error("resposta do aplicativo em formato inesperado");
  }
  return parsed as Envelope;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = nativeHandler();
  if (!handler) throw new Error("native host unavailable");
  const raw = await handler.postMessage(JSON.stringify({ cmd, args }));
  const envelope = parseEnvelope(raw);
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}

type ChannelFrame = { index: number; message?: unknown; end?: boolean };

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};
  private next = 0;
  private pending = new Map<number, ChannelFrame>();
  private ended = false;

  constructor(id: number) {
    this.id = id;
  }

  /** Accepts one frame; delivers every frame that is now in order. */
  receive(frame: ChannelFrame): void {
    if (this.ended || !Number.isInteger(frame.index) || frame.index < this.next) return;
    this.pending.set(frame.index, frame);
    for (;;) {
      const ready = this.pending.get(this.next);
      if (!ready) break;
      this.pending.delete(this.next);
      this.next += 1;
      if (ready.end) {
        this.ended = true;
        this.pending.clear();
        channels.delete(this.id);
        break;
      }
      this.onmessage(ready.message as T);
    }
  }

  get isEnded(): boolean {
    return this.ended;
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

const channels = new Map<number, Channel<any>>();
let nextChannelId = 1;

export function openChannel<T = unknown>(): Channel<T> {
  const channel = new Channel<T>(nextChannelId++);
  channels.set(channel.id, channel);
  return channel;
}

/** Entry point the native side calls with one frame as JSON text. */
export function deliverChannelFrame(text: string): void {
  let frame: unknown;
  try {
    frame = JSON.parse(text);
  } catch {
    return;
  }
  if (typeof frame !== "object" || frame === null) return;
  const { id } = frame as { id?: unknown };
  if (typeof id !== "number") return;
  channels.get(id)?.receive(frame as ChannelFrame);
}

if (typeof window !== "undefined") {
  window.__sormavineChannel = deliverChannelFrame;
}
