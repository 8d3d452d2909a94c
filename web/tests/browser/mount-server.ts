// The page's sources served by Vite's development server, so that a test can
// mount one screen by itself (tests/browser/mount/*.html).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer, type ViteDevServer } from "vite";

const ROOT = decodeURIComponent(new URL("../..", import.meta.url).pathname);

export type MountServer = { origin: string; close(): Promise<void> };

export async function startMountServer(): Promise<MountServer> {
  // A cache of its own: suites run side by side, and each forces a rebuild.
  // It goes with the server, or at once when the server does not start.
  const cacheDir = mkdtempSync(join(tmpdir(), "sormavine-vite-"));
  const removeCache = () => rmSync(cacheDir, { recursive: true, force: true });
  let server: ViteDevServer | undefined;
  try {
    server = await createServer({
      root: ROOT,
      configFile: `${ROOT}/vite.config.ts`,
      logLevel: "error",
      server: {
        host: "127.0.0.1",
        port: 0,
        strictPort: false,
        hmr: false,
        watch: null,
        warmup: { clientFiles: ["./tests/browser/mount/*.ts"] },
      },
      // Every dependency is prepared before the first page asks for it: one found
      // later (the PDF renderer, imported on demand) would invalidate modules the
      // page has already loaded.
      // A cache left by an earlier run is not trusted: Vite would skip the scan,
      // find the dependencies added since while pages load, and refuse those
      // pages' requests while it bundles them again.
      optimizeDeps: { entries: ["tests/browser/mount/*.html"], include: ["pdfjs-dist"], force: true },
      cacheDir,
    });
    await server.listen();
  } catch (error) {
    await server?.close();
    removeCache();
    throw error;
  }
  const started = server;
  const address = started.httpServer!.address() as { port: number };
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: async () => {
      try {
        await started.close();
      } finally {
        removeCache();
      }
    },
  };
}
