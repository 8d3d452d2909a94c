// A stand-in for the native message handler, for tests that run without a page.
export type PostedCall = { cmd: string; args: Record<string, unknown> };

/** Installs the `sormavine` handler on a global window; `reply` gives the raw answer to each call. */
export function installFakeBridge(reply: (call: PostedCall) => unknown): PostedCall[] {
  const posted: PostedCall[] = [];
  (globalThis as { window?: unknown }).window = {
    webkit: {
      messageHandlers: {
        sormavine: {
          postMessage: async (text: string) => {
            const { id: _id, ...call } = JSON.parse(text) as PostedCall & { id: string };
            posted.push(call);
            return reply(call);
          },
        },
      },
    },
  };
  return posted;
}

export function removeFakeBridge(): void {
  delete (globalThis as { window?: unknown }).window;
}
