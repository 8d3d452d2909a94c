import { readdirSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { BrowserContext, Locator, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { CONTENT_SECURITY_POLICY } from "./asset-server";
import { deliverFrames, holdReplies, hostCalls, releaseReplies, setReply, violations, type HostScript } from "./fake-host";
import { DIST, usePages } from "./harness";
import { makePdf } from "./pdf-fixture";
import { openMenuEntry, openShell, SCREEN_HOST } from "./signed-in";
import { historyEntryFixture } from "../../src/lib/testing/fixtures";

/** "/assets/ReviewView-AbC-12_x.js" → "ReviewView.js"; other paths as they are. */
function assetName(path: string): string {
  const match = /^\/assets\/(.+)-[A-Za-z0-9_-]{8}\.(\w+)$/.exec(path);
  return match ? `${match[1]}.${match[2]}` : path;
}

/** How each screen is recognised once shown, and the shared files it loads with it. */
const VIEW_DEPENDENCIES: Record<string, { shown: (page: Page) => Locator; loads: string[] }> = {
  ReviewView: {
    shown: (page) => page.getByRole("heading", { name: "Clínica", exact: true }),
    loads: ["dialog.js", "dropdown-menu.js", "PdfViewer.js", "ScreenActions.js", "ReviewView.css", "search.js", "icon-search.js"],
  },
  NewReportView: { shown: (page) => page.getByRole("list", { name: "Tipos de laudo" }), loads: ["search.js", "icon-search.js"] },
  PatientsView: {
    shown: (page) => page.getByRole("heading", { name: "Cadastros de pacientes", exact: true }),
    loads: ["dialog.js", "dropdown-menu.js", "icon-search.js"],
  },
  HistoryView: { shown: (page) => page.getByText("Nenhum laudo emitido ainda.", { exact: true }), loads: ["PdfViewer.js", "ScreenActions.js"] },
  ClinicView: { shown: (page) => page.locator("#clinic-profile-form"), loads: ["dropdown-menu.js", "ScreenActions.js", "icon-search.js", "icon-save.js"] },
  SettingsView: { shown: (page) => page.locator("#physician-profile-form"), loads: ["dialog.js", "ScreenActions.js", "icon-save.js"] },
};
/**
 * How the physician reaches each screen from the shell: a menu entry, or a
 * choice on the screen shown before it (the clinics entry shows once the
 * settings group is open, which shows the profile; the review opens once a
 * kind is picked).
 */
const REACH: Record<string, { from?: string; go: () => Promise<unknown> }> = {
  NewReportView: { go: () => openMenuEntry(page, "Novo laudo") },
  ReviewView: { from: "NewReportView", go: () => page.getByRole("button", { name: "Abdome total", exact: true }).click() },
  PatientsView: { go: () => openMenuEntry(page, "Pacientes") },
  HistoryView: { go: () => openMenuEntry(page, "Histórico") },
  ClinicView: { from: "SettingsView", go: () => openMenuEntry(page, "Clínicas") },
  SettingsView: { go: () => openMenuEntry(page, "Perfil") },
};
const VIEWS = Object.keys(VIEW_DEPENDENCIES);
/** The files whose names are fixed; other shared chunks may come and go with the build. */
const NAMED = new Set([
  ...VIEWS.map((v) => `${v}.js`),
  ...Object.values(VIEW_DEPENDENCIES).flatMap((v) => v.loads),
  "pdf.js",
  "pdf.worker.min.mjs",
]);

const SCHEMA_FILE = decodeURIComponent(new URL("../../public/report-schema.json", import.meta.url).pathname);
/** Where the program's own policy is written: the test server's copy must be that text. */
const PROGRAM_POLICY_FILE = decodeURIComponent(new URL("../../../src/shell/app_context.h", import.meta.url).pathname);

/** The program's policy: the string literals that make up `kContentSecurityPolicy`, joined as the compiler joins them. */
function programPolicy(): string {
  const source = readFileSync(PROGRAM_POLICY_FILE, "utf8");
  const literal = /"(?:[^"\\\n]|\\.)*"/g;
  const declaration = new RegExp(`\\bkContentSecurityPolicy\\s*=((?:\\s*${literal.source})+)\\s*;`).exec(source);
  if (!declaration) throw new Error(`kContentSecurityPolicy is not a string literal in ${PROGRAM_POLICY_FILE}`);
  return [...declaration[1].matchAll(literal)].map(([quoted]) => JSON.parse(quoted) as string).join("");
}

/** The screens are reached as a signed-in physician reaches them, through consent and the shell. */
const HOST: HostScript = {
  ...SCREEN_HOST,
  validate_report: { ok: true, value: { ready: false, issues: [] } },
  start_dictation: { ok: true, value: null },
  get_report_history: { ok: true, value: { reports: [] } },
};

/** The page itself is looked at on the sign-in screen, the first the window shows without a stored session. */
const SIGNED_OUT: HostScript = { ...HOST, bootstrap_session: { ok: true, value: { status: "loggedOut" } } };

const pages = usePages();
let context: BrowserContext;
let page: Page;
let requested: string[];
let problems: string[];

async function openPage(script: HostScript = HOST): Promise<void> {
  ({ page, context, errors: problems } = await pages.open(script, {}));
  requested = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.origin === pages.origin()) requested.push(url.pathname);
  });
}

/** Takes the last step to the screen (from the shell, or from the screen before it) and waits until it shows. */
async function showView(name: string): Promise<void> {
  await REACH[name].go();
  await VIEW_DEPENDENCIES[name].shown(page).waitFor();
  await page.waitForLoadState("networkidle");
}

const namedRequests = () => requested.map(assetName).filter((n) => NAMED.has(n));

describe("asset serving", () => {
  it("serves the policy the program serves", () => {
    expect(CONTENT_SECURITY_POLICY).toBe(programPolicy());
  });

  it("looks paths up like the embedded table and marks only pages with the policy", async () => {
    const get = (path: string) => fetch(pages.origin() + path);
    const index = await get("/index.html");
    expect(index.headers.get("content-type")).toBe("text/html; charset=utf-8");
    expect(index.headers.get("content-security-policy")).toBe(CONTENT_SECURITY_POLICY);
    const indexText = await index.text();
    for (const path of ["/", "/reports", "/assets/nothing.js"]) {
      const fallback = await get(path);
      expect(fallback.status).toBe(200);
      expect(await fallback.text()).toBe(indexText);
      expect(fallback.headers.get("content-security-policy")).toBe(CONTENT_SECURITY_POLICY);
    }
    const script = /src="([^"]+\.js)"/.exec(indexText)![1];
    const js = await get(script);
    expect(js.headers.get("content-type")).toBe("text/javascript; charset=utf-8");
    expect(js.headers.get("content-security-policy")).toBeNull();
  });
});

describe("the page document", () => {
  beforeEach(() => openPage(SIGNED_OUT));

  it("declares the language, character set, viewport, light scheme and title, and loads one script and one style sheet", async () => {
    await page.goto(pages.origin() + "/");
    const head = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]')?.getAttribute("content"),
      colorScheme: document.querySelector('meta[name="color-scheme"]')?.getAttribute("content"),
      title: document.title,
      scripts: [...document.scripts].map((s) => ({ type: s.type, cross: s.getAttribute("crossorigin"), src: new URL(s.src).pathname, inline: s.text.trim() !== "" })),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => ({ cross: l.getAttribute("crossorigin"), href: new URL((l as HTMLLinkElement).href).pathname })),
      bodyChildren: [...document.body.children].map((e) => e.id || e.tagName),
    }));
    expect(head).toMatchObject({ lang: "pt-BR", charset: "UTF-8", viewport: "width=device-width, initial-scale=1.0", colorScheme: "light", title: "Sormavine" });
    expect(head.scripts).toHaveLength(1);
    expect(head.scripts[0]).toMatchObject({ type: "module", cross: "", inline: false });
    expect(assetName(head.scripts[0].src)).toBe("index.js");
    expect(head.sheets.map((l) => [l.cross, assetName(l.href)])).toEqual([["", "index.css"]]);
    expect(head.bodyChildren).toEqual(["app"]);
  });

  it("keeps the window's minimum size, a 16-pixel root font, and near-instant motion when reduced motion is asked for", async () => {
    await page.emulateMedia({ reducedMotion: "reduce", colorScheme: "dark" });
    await page.goto(pages.origin() + "/");
    await page.getByRole("img", { name: "Sormavine" }).waitFor();
    const styles = await page.evaluate(() => {
      const of = (e: Element) => getComputedStyle(e);
      const html = of(document.documentElement);
      const spinnerLike = document.createElement("div");
      spinnerLike.className = "animate-spin transition-all";
      document.body.append(spinnerLike);
      return {
        minimum: [document.documentElement, document.body, document.getElementById("app")!].map((e) => [of(e).minWidth, of(e).minHeight, of(e).marginTop]),
        fontSize: html.fontSize,
        lineHeight: html.lineHeight,
        colorScheme: html.colorScheme,
        animation: of(spinnerLike).animationDuration,
        transition: of(spinnerLike).transitionDuration,
        scrolling: html.scrollBehavior,
      };
    });
    expect(styles).toEqual({
      minimum: [
        ["1024px", "640px", "0px"],
        ["1024px", "640px", "0px"],
        ["1024px", "640px", "0px"],
      ],
      fontSize: "16px",
      lineHeight: "24px",
      colorScheme: "light",
      animation: "1e-05s",
      transition: "1e-05s",
      scrolling: "auto",
    });
  });
});

describe("the report schema copy", () => {
  it("is served byte for byte as the page's build copied it", async () => {
    const served = await fetch(`${pages.origin()}/report-schema.json`);
    expect(served.headers.get("content-type")).toBe("application/json");
    expect(Buffer.from(await served.arrayBuffer()).equals(readFileSync(SCHEMA_FILE))).toBe(true);
  });
});

describe("the page under its policy", () => {
  beforeEach(() => openPage(SIGNED_OUT));

  it("loads with no policy violation, reading only the page, its scripts, its style sheet, the logo and the latin font", async () => {
    await page.goto(pages.origin() + "/");
    await page.getByRole("img", { name: "Sormavine" }).waitFor();
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    await page.waitForLoadState("networkidle");
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
    const names = new Set(requested.filter((p) => p !== "/favicon.ico").map(assetName));
    // The bridge module is a file of its own (the end-to-end tests import it),
    // imported by the main script. Nothing of the screens of a signed-in
    // physician is read.
    expect([...names].sort()).toEqual([
      "/",
      "host.js",
      "index.css",
      "index.js",
      "inter-latin-wght-normal.woff2",
      "logo-monograma.svg",
    ]);
  });

  it("is the real root whatever the address says: no stand-in opens a screen by itself", async () => {
    await page.goto(pages.origin() + "/#/view/HistoryView");
    await page.getByRole("button", { name: "Receber código por WhatsApp" }).waitFor();
    await page.evaluate(() => (location.hash = "#/view/SettingsView"));
    await page.waitForLoadState("networkidle");
    expect(await page.locator("#physician-profile-form").count()).toBe(0);
    expect(namedRequests()).toEqual([]);
    // Nor does any built script know such an address.
    const scripts = readdirSync(join(DIST, "assets")).filter((name) => /\.m?js$/.test(name));
    expect(scripts.filter((name) => readFileSync(join(DIST, "assets", name), "utf8").includes("#/view/"))).toEqual([]);
  });

  it("blocks generated code, inline script, foreign fetches and foreign images; data images display", async () => {
    const foreignHits: string[] = [];
    const foreign: Server = createServer((request, response) => {
      foreignHits.push(request.url ?? "");
      response.writeHead(200, { "Access-Control-Allow-Origin": "*" }).end("ok");
    });
    await new Promise<void>((resolve) => foreign.listen(0, "127.0.0.1", resolve));
    const foreignOrigin = `http://127.0.0.1:${(foreign.address() as AddressInfo).port}`;
    try {
      await page.goto(pages.origin() + "/");
      await page.getByRole("img", { name: "Sormavine" }).waitFor();
      const outcome = await page.evaluate(async (origin) => {
        // Code run by the test driver itself may evaluate; the page's own tasks may not.
        // So each attempt runs in a task of the page, after this call returns.
        const attempt = (run: () => unknown) =>
          new Promise<string>((resolve) =>
            setTimeout(() => {
              try {
                run();
                resolve("ran");
              } catch (error) {
                resolve((error as Error).name);
              }
            }),
          );
        const evalResult = await attempt(() => (0, eval)("1 + 1"));
        const functionResult = await attempt(() => new Function("return 1")());
        const inline = document.createElement("script");
        inline.textContent = "window.__inlineRan = true";
        document.body.append(inline);
        const fetchResult = await fetch(`${origin}/leak`).then(
          () => "fetched",
          (error: Error) => error.name,
        );
        const loadImage = (src: string) =>
          new Promise<string>((resolve) => {
            const image = new Image();
            image.onload = () => resolve(`loaded ${image.naturalWidth}`);
            image.onerror = () => resolve("blocked");
            image.src = src;
          });
        const dataImage = await loadImage(
          "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==",
        );
        const foreignImage = await loadImage(`${origin}/image.png`);
        const inlineRan = (window as unknown as { __inlineRan?: boolean }).__inlineRan === true;
        return { evalResult, functionResult, inlineRan, fetchResult, dataImage, foreignImage };
      }, foreignOrigin);
      expect(outcome).toEqual({
        evalResult: "EvalError",
        functionResult: "EvalError",
        inlineRan: false,
        fetchResult: "TypeError",
        dataImage: "loaded 1",
        foreignImage: "blocked",
      });
      expect(foreignHits).toEqual([]);
      const directives = new Set((await violations(page)).map((v) => v.directive));
      expect(directives).toEqual(new Set(["script-src", "script-src-elem", "connect-src", "img-src"]));
    } finally {
      await new Promise<void>((resolve) => foreign.close(() => resolve()));
    }
  });
});

describe("the bridge in the built page", () => {
  beforeEach(() => openPage(SIGNED_OUT));

  it("sends a channel as its reference and hands its frames over in index order", async () => {
    await page.goto(pages.origin() + "/");
    await page.getByRole("img", { name: "Sormavine" }).waitFor();
    const main = await page.evaluate(() => (document.querySelector("script[type=module]") as HTMLScriptElement).src);
    const hostPath = `/assets/${/host-[\w-]{8}\.js/.exec(await (await fetch(main)).text())![0]}`;
    // Given as text: the test runner would rewrite an import() written in a function.
    const channelId = await page.evaluate<number>(`(async () => {
      const host = await import(${JSON.stringify(hostPath)});
      const channel = host.openChannel();
      window.seen = [];
      window.channel = channel;
      channel.onmessage = (message) => window.seen.push(message);
      await host.invoke("start_dictation", { events: channel, builder: null });
      return channel.id;
    })()`);
    expect((await hostCalls(page)).at(-1)).toEqual({ cmd: "start_dictation", args: { events: { __channel: channelId }, builder: null } });

    await deliverFrames(page, [
      { id: channelId, index: 2, message: { type: "done" } },
      { id: channelId, index: 3, end: true },
      { id: channelId, index: 0, message: { type: "ready" } },
      "not a frame",
    ]);
    const read = () => page.evaluate(() => {
      const state = window as unknown as { seen: unknown[]; channel: { isEnded: boolean } };
      return { seen: state.seen, ended: state.channel.isEnded };
    });
    expect(await read()).toEqual({ seen: [{ type: "ready" }], ended: false });
    await deliverFrames(page, [{ id: channelId, index: 1, message: { type: "status", text: "ouvindo" } }]);
    expect(await read()).toEqual({ seen: [{ type: "ready" }, { type: "status", text: "ouvindo" }, { type: "done" }], ended: true });
  });
});

describe("screens loaded on demand", () => {
  beforeEach(() => openPage());

  it.each(VIEWS)("%s is fetched only when shown, with the chunks it needs", async (view) => {
    await openShell(page, pages.origin());
    await page.waitForLoadState("networkidle");
    expect(namedRequests()).toEqual([]);
    const { from } = REACH[view];
    if (from) await showView(from);
    const earlier = namedRequests();
    await showView(view);
    const needed = [`${view}.js`, ...VIEW_DEPENDENCIES[view].loads];
    // The files it needs and no others; those the screen before it had
    // already fetched are not fetched again.
    expect(new Set(namedRequests().slice(earlier.length))).toEqual(new Set(needed.filter((n) => !earlier.includes(n))));
    expect(new Set(namedRequests())).toEqual(new Set([...earlier, ...needed]));
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
  });

  it("fetches each screen's file once per page life", async () => {
    await openShell(page, pages.origin());
    // Every screen twice, the picker both times before a kind is picked; the
    // review again once a draft exists.
    const picker = ["NewReportView", "HistoryView", "PatientsView", "SettingsView", "ClinicView"];
    for (const view of [...picker, ...picker.toReversed(), "ReviewView", "HistoryView"]) await showView(view);
    await openMenuEntry(page, "Novo laudo");
    await VIEW_DEPENDENCIES.ReviewView.shown(page).waitFor();
    const counts = new Map<string, number>();
    for (const name of requested.map(assetName)) counts.set(name, (counts.get(name) ?? 0) + 1);
    for (const name of NAMED) if (name !== "pdf.js" && name !== "pdf.worker.min.mjs") expect([name, counts.get(name)]).toEqual([name, 1]);
    expect(counts.has("pdf.js")).toBe(false);
  });
});

describe("the report-kind picker", () => {
  beforeEach(() => openPage());

  it("filters titles word by word, accents ignored, and opens the review of the chosen kind", async () => {
    await page.setViewportSize({ width: 1100, height: 760 });
    await openShell(page, pages.origin());
    await showView("NewReportView");
    const list = page.getByRole("list", { name: "Tipos de laudo" });
    expect(await list.getByRole("button").count()).toBe(16);
    await page.getByRole("searchbox", { name: "Pesquisar laudo" }).fill("obst 3º");
    expect((await list.getByRole("button").allTextContents()).map((t) => t.trim())).toEqual([
      "Obstétrico 2º/3º trim.",
      "Obstétrico 3º trim.",
      "Obstétrico com Doppler 2º/3º trim.",
    ]);
    if (process.env.SORMAVINE_SCREENSHOTS) await page.screenshot({ path: `${process.env.SORMAVINE_SCREENSHOTS}/new-report.png` });
    await page.getByRole("searchbox", { name: "Pesquisar laudo" }).fill("mamografia");
    await page.getByText("Nenhum laudo encontrado.").waitFor();
    await page.getByRole("searchbox", { name: "Pesquisar laudo" }).fill("");
    await list.getByRole("button", { name: "Tireoide", exact: true }).click();
    await VIEW_DEPENDENCIES.ReviewView.shown(page).waitFor();
    expect(await page.locator("h1#screen-title").innerText()).toBe("Tireoide");
    const calls = await hostCalls(page);
    expect(calls.filter((call) => call.cmd === "get_training")).toEqual([{ cmd: "get_training", args: { reportKind: "tireoide" } }]);
    expect(problems).toEqual([]);
  });

  it("shows the preparation, a failed fetch with its retry, and never starts two preparations", async () => {
    await page.setViewportSize({ width: 1100, height: 760 });
    await openShell(page, pages.origin());
    await showView("NewReportView");
    await holdReplies(page, "get_training");
    const list = page.getByRole("list", { name: "Tipos de laudo" });
    await list.getByRole("button", { name: "Mamas", exact: true }).click();
    await page.getByRole("status").getByText("Preparando seu padrão de laudo…").waitFor();
    expect(await list.getByRole("button", { name: "Tireoide", exact: true }).isDisabled()).toBe(true);
    await setReply(page, "get_training", { ok: false, error: { code: "network_error", message: "Sem conexão." } });
    await releaseReplies(page, "get_training");
    await page.getByText("Não foi possível carregar seu padrão de laudo. Tente novamente.").waitFor();
    if (process.env.SORMAVINE_SCREENSHOTS) await page.screenshot({ path: `${process.env.SORMAVINE_SCREENSHOTS}/new-report-failed.png` });
    await setReply(page, "get_training", { ok: true, value: { id: null, report_kind: "mamas", revision: 1, guide: "{}", samples: [] } });
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await VIEW_DEPENDENCIES.ReviewView.shown(page).waitFor();
    expect(await page.locator("h1#screen-title").innerText()).toBe("Mamas");
    const calls = (await hostCalls(page)).filter((call) => call.cmd === "get_training");
    expect(calls.map((call) => call.args.reportKind)).toEqual(["mamas", "mamas"]);
    expect(problems).toEqual([]);
  });
});

describe("fonts", () => {
  beforeEach(() => openPage());

  it("fetches only the latin subset for Portuguese text, and another subset only for its own characters", async () => {
    await openShell(page, pages.origin());
    await showView("SettingsView");
    await page.evaluate(() => {
      const text = document.createElement("p");
      text.textContent = "Conferência, emissão e ação: São João, Pará, Amapá — 1º laudo à vista.";
      document.body.append(text);
      return document.fonts.ready.then(() => undefined);
    });
    await page.waitForLoadState("networkidle");
    const fonts = () => requested.map(assetName).filter((n) => n.endsWith(".woff2"));
    expect(fonts()).toEqual(["inter-latin-wght-normal.woff2"]);

    const greek = page.waitForRequest(/inter-greek-wght-normal-.{8}\.woff2$/);
    await page.evaluate(() => {
      const text = document.createElement("p");
      text.textContent = "Ωμέγα";
      document.body.append(text);
    });
    await greek;
    await page.waitForLoadState("networkidle");
    expect(fonts().sort()).toEqual(["inter-greek-wght-normal.woff2", "inter-latin-wght-normal.woff2"]);
  });
});

describe("PDF renderer", () => {
  it("loads with its module worker when a PDF is shown, and draws every page", async () => {
    const handle = "2e7d1c0b-9a8f-4e6d-b5c4-3a2b1c0d9e8f";
    const reportId = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
    await openPage({
      ...HOST,
      get_report_history: {
        ok: true,
        value: {
          reports: [historyEntryFixture({ id: reportId, report_kind: "obstetrica" })],
        },
      },
      open_report_pdf: {
        ok: true,
        value: {
          handle,
          url: `http://sormavine-pdf.localhost/${handle}`,
          reportId,
          fileName: `laudo-${reportId}.pdf`,
          chargedCents: null,
          balanceCents: null,
        },
      },
    });
    const pdfRequests: string[] = [];
    await page.route("http://sormavine-pdf.localhost/**", (route) => {
      pdfRequests.push(route.request().url());
      return route.fulfill({
        status: 200,
        contentType: "application/pdf",
        headers: { "Access-Control-Allow-Origin": pages.origin(), "Cache-Control": "no-store" },
        body: Buffer.from(makePdf(3)),
      });
    });
    const responses: Record<string, string> = {};
    page.on("response", (response) => {
      const url = new URL(response.url());
      if (url.origin === pages.origin()) responses[assetName(url.pathname)] = response.headers()["content-type"] ?? "";
    });

    await openShell(page, pages.origin());
    await openMenuEntry(page, "Histórico");
    await page.getByRole("button", { name: /^Laudo/ }).click();
    for (const n of [1, 2, 3]) await page.locator(`canvas[aria-label="Página ${n} do PDF"]`).waitFor();
    await page.waitForLoadState("networkidle");

    expect(pdfRequests).toEqual([`http://sormavine-pdf.localhost/${handle}`]);
    expect(responses["pdf.js"]).toBe("text/javascript; charset=utf-8");
    expect(responses["pdf.worker.min.mjs"]).toBe("text/javascript; charset=utf-8");
    expect((await hostCalls(page)).map((c) => c.cmd)).toEqual(["bootstrap_session", "get_me", "get_report_schema", "get_report_history", "open_report_pdf"]);
    expect(await violations(page)).toEqual([]);
    expect(problems).toEqual([]);
  });
});
