// One Chromium and one server of the page per test file; each test gets a
// fresh page with the fake host, collecting policy violations and errors.
import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { startAssetServer, type AssetServer } from "./asset-server";
import { launchChromium } from "./browser";
import { installFakeHost, violations, type HostScript } from "./fake-host";
import { startMountServer } from "./mount-server";

/** The built page the tests read, as the desktop embeds it. */
export const DIST = process.env.SORMAVINE_WEB_DIST_DIR ?? decodeURIComponent(new URL("../../dist", import.meta.url).pathname);

export type OpenedPage = {
  page: Page;
  context: BrowserContext;
  /** Page errors and console errors, as they come. */
  errors: string[];
};

export type Pages = {
  origin(): string;
  /** A fresh page, not yet navigated, with the fake host answering from `script` once it loads. */
  open(script: HostScript, options?: BrowserContextOptions): Promise<OpenedPage>;
};

/**
 * `built`: the built page as the desktop serves it; `sources`: the sources
 * through Vite, for pages under tests/browser/mount that show one screen alone.
 * The page a test opened is closed after it, once the test file's own
 * `afterEach` hooks have looked at it. `checked`: after each test, its page
 * must have had no policy violation and no error.
 */
export function usePages(serve: "built" | "sources" = "built", { checked = false } = {}): Pages {
  let server: Pick<AssetServer, "origin" | "close">;
  let browser: Browser;
  let context: BrowserContext | undefined;
  let last: OpenedPage | undefined;

  beforeAll(async () => {
    server = serve === "built" ? await startAssetServer(DIST) : await startMountServer();
    browser = await launchChromium();
  });
  afterAll(async () => {
    try {
      await browser?.close();
    } finally {
      await server?.close();
    }
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
    last = undefined;
  });
  // Registered after the closing hook, so it runs before it.
  afterEach(async () => {
    if (!checked || last === undefined) return;
    expect(await violations(last.page)).toEqual([]);
    expect(last.errors).toEqual([]);
  });

  return {
    origin: () => server.origin,
    async open(script, options = { viewport: { width: 1280, height: 800 } }) {
      await context?.close();
      context = await browser.newContext(options);
      const page = await context.newPage();
      // Generous: the suites run side by side on machines of any size, and a
      // page served from the sources is compiled on its first request. A wait
      // that never ends still fails, only later.
      page.setDefaultTimeout(serve === "built" ? 60_000 : 120_000);
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(`console: ${message.text()}`);
      });
      await installFakeHost(page, script);
      last = { page, context, errors };
      return last;
    },
  };
}

export type Harness = {
  origin(): string;
  /** Opens the page at `path` with the fake host answering from `script`. */
  open(script: HostScript, path?: string): Promise<Page>;
  /** Policy violations and page errors so far; both must stay empty. */
  problems(): Promise<string[]>;
};

export function useHarness(serve: "built" | "sources" = "built"): Harness {
  const pages = usePages(serve);
  let opened: OpenedPage;

  return {
    origin: pages.origin,
    async open(script, path = "/") {
      opened = await pages.open(script);
      const { page, errors } = opened;
      page.on("response", (response) => {
        const url = new URL(response.url());
        if (response.status() >= 400 && url.origin === pages.origin() && url.pathname !== "/favicon.ico") {
          errors.push(`${response.status()} ${url.pathname}`);
        }
      });
      await page.goto(pages.origin() + path);
      return page;
    },
    async problems() {
      // Failed loads are reported with their address by the response listener.
      const errors = opened.errors.filter((error) => !error.startsWith("console: Failed to load resource"));
      return [...errors, ...(await violations(opened.page)).map((v) => `policy: ${v.directive} ${v.blockedURI}`)];
    },
  };
}
