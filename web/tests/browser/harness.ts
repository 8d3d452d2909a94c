// One Chromium and one server of the built page per test file; each test gets
// a fresh page with the fake host, collecting policy violations and errors.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";
import { startAssetServer, type AssetServer } from "./asset-server";
import { launchChromium } from "./browser";
import { installFakeHost, violations, type HostScript } from "./fake-host";
import { startMountServer } from "./mount-server";

const DIST = process.env.SORMAVINE_WEB_DIST_DIR ?? decodeURIComponent(new URL("../../dist", import.meta.url).pathname);

export type Harness = {
  origin(): string;
  /** Opens the page at `path` with the fake host answering from `script`. */
  open(script: HostScript, path?: string): Promise<Page>;
  /** Policy violations and page errors so far; both must stay empty. */
  problems(): Promise<string[]>;
};

/**
 * `built`: the built page as the desktop serves it; `sources`: the sources
 * through Vite, for pages under tests/browser/mount that show one screen alone.
 */
export function useHarness(serve: "built" | "sources" = "built"): Harness {
  let server: Pick<AssetServer, "origin" | "close">;
  let browser: Browser;
  let context: BrowserContext | undefined;
  let page: Page;
  let errors: string[] = [];

  beforeAll(async () => {
    server = serve === "built" ? await startAssetServer(DIST) : await startMountServer();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
  });

  return {
    origin: () => server.origin,
    async open(script, path = "/") {
      context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      page = await context.newPage();
      // Pages served from the sources are compiled on their first request.
      page.setDefaultTimeout(serve === "built" ? 10_000 : 30_000);
      errors = [];
      page.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
      page.on("console", (message) => {
        // Failed loads are reported with their address below.
        if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) errors.push(`console: ${message.text()}`);
      });
      page.on("response", (response) => {
        const url = new URL(response.url());
        if (response.status() >= 400 && url.origin === server.origin && url.pathname !== "/favicon.ico") {
          errors.push(`${response.status()} ${url.pathname}`);
        }
      });
      await installFakeHost(page, script);
      await page.goto(server.origin + path);
      return page;
    },
    async problems() {
      return [...errors, ...(await violations(page)).map((v) => `policy: ${v.directive} ${v.blockedURI}`)];
    },
  };
}
