// Serves the built page the way the native shell serves its embedded table:
// exact path lookup, the same fall-back order, the same content types, and the
// page's security policy as a header on HTML.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join, relative, sep } from "node:path";

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self'; connect-src 'self' ipc: http://ipc.localhost sormavine-pdf: http://sormavine-pdf.localhost; worker-src 'self' blob:; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'self'";

export function contentTypeFor(path: string): string {
  if (path.endsWith(".html")) return "text/html; charset=utf-8";
  if (path.endsWith(".js") || path.endsWith(".mjs")) return "text/javascript; charset=utf-8";
  if (path.endsWith(".css")) return "text/css; charset=utf-8";
  if (path.endsWith(".svg")) return "image/svg+xml";
  if (path.endsWith(".woff2")) return "font/woff2";
  if (path.endsWith(".json")) return "application/json";
  if (path.endsWith(".png")) return "image/png";
  return "application/octet-stream";
}

/** Every file under the folder, keyed by its request path ("/" + relative path). */
export function loadTable(dist: string): Map<string, Buffer> {
  const table = new Map<string, Buffer>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else table.set(`/${relative(dist, full).split(sep).join("/")}`, readFileSync(full));
    }
  };
  walk(dist);
  return table;
}

export type Served = { path: string; body: Buffer; contentType: string; isPage: boolean };

export function serveAsset(table: Map<string, Buffer>, requestPath: string): Served | undefined {
  for (const candidate of [requestPath, `${requestPath}.html`, `${requestPath}/index.html`, "/index.html"]) {
    const body = table.get(candidate);
    if (body) return { path: candidate, body, contentType: contentTypeFor(candidate), isPage: candidate.endsWith(".html") };
  }
  return undefined;
}

export type AssetServer = { origin: string; requests: string[]; close(): Promise<void> };

/** Listens on 127.0.0.1 with a port the system picks. */
export async function startAssetServer(dist: string): Promise<AssetServer> {
  const table = loadTable(dist);
  const requests: string[] = [];
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    requests.push(path);
    const served = request.method === "GET" || request.method === "HEAD" ? serveAsset(table, path) : undefined;
    if (!served) {
      response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" }).end("not found");
      return;
    }
    const headers: Record<string, string> = { "Content-Type": served.contentType };
    if (served.isPage) headers["Content-Security-Policy"] = CONTENT_SECURITY_POLICY;
    response.writeHead(200, headers).end(request.method === "HEAD" ? undefined : served.body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
