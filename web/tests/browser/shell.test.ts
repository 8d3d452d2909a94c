import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hostCalls, releaseReplies, setReply, type HostScript } from "./fake-host";
import { usePages } from "./harness";
import { EMBEDDED_SCHEMA, openShell, PROFILE, SIGNED_IN } from "./signed-in";

const SHOTS = process.env.SORMAVINE_SCREENSHOTS;

const pages = usePages("built", { checked: true });
let context: BrowserContext;
let page: Page;

async function open(script: HostScript = SIGNED_IN): Promise<void> {
  ({ page, context } = await pages.open(script));
}

const menu = () => page.getByRole("navigation", { name: "Menu do Sormavine" });
const content = () => page.locator("[data-page-content-blurred], #main-content").first();
const menuState = () =>
  page.evaluate(() => {
    const nav = document.querySelector("nav")!;
    const column = document.getElementById("main-content")!.parentElement!;
    return {
      state: nav.dataset.state,
      width: nav.getBoundingClientRect().width,
      blurred: column.hasAttribute("data-page-content-blurred"),
      filter: getComputedStyle(column).filter,
    };
  });
const COLLAPSED = { state: "collapsed", width: 56, blurred: false, filter: "none" };
const OPEN = { state: "expanded", width: 256, blurred: true, filter: "blur(2px)" };
const title = () => page.locator("#screen-title");
/** Holds the answer to the script whose path matches until the returned function is called. */
async function holdScript(path: RegExp): Promise<() => void> {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route(path, async (route) => {
    await held;
    await route.continue();
  });
  return release;
}
/**
 * Notes, from the page's first script on, each whole-page screen as it is put
 * in the page (before it can be drawn): the start-up, sign-in and consent
 * screens, in order.
 */
async function noteScreens(): Promise<void> {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __screens: string[] }).__screens = seen;
    const present = {
      boot: () => document.getElementById("bootstrap-brand") !== null,
      login: () => document.getElementById("login-phone") !== null,
      consent: () => [...document.querySelectorAll("button")].some((b) => b.textContent?.includes("Autorizar envio à IA")),
    };
    new MutationObserver(() => {
      for (const [name, shown] of Object.entries(present)) if (shown() && seen.at(-1) !== name) seen.push(name);
    }).observe(document, { childList: true, subtree: true });
  });
}
/** The page's timers stand still from its start until the test moves them. */
async function stopTheClock(): Promise<void> {
  await page.clock.install({ time: new Date("2026-03-02T09:00:00") });
  await page.clock.pauseAt(new Date("2026-03-02T10:00:00"));
}
const screens = () => page.evaluate(() => (window as unknown as { __screens: string[] }).__screens);
const settle = () => page.waitForFunction(() => document.querySelector("nav")?.getAnimations({ subtree: true }).length === 0);

describe("the shell", () => {
  it("starts with the menu collapsed, the home screen, the logo as title and the physician's box", async () => {
    await open();
    await openShell(page, pages.origin());
    expect(await menuState()).toEqual(COLLAPSED);
    expect(await title().getByRole("img", { name: "Sormavine" }).count()).toBe(1);
    expect(await menu().getByRole("button", { name: "Início" }).getAttribute("aria-current")).toBe("page");
    await page.getByRole("definition").filter({ hasText: "5" }).waitFor();
    expect(await page.locator("[data-physician]").innerText()).toContain("HE");
    expect(await page.getByText("Conexão protegida").isVisible()).toBe(true);
    expect(await page.locator("#screen-actions").isVisible()).toBe(false);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/shell-home.png` });
  });

  it("opens over the content with a blur on hover and on focus, and closes when they leave", async () => {
    await open();
    await openShell(page, pages.origin());
    await menu().hover();
    await settle();
    expect(await menuState()).toEqual(OPEN);
    expect(await page.locator("[data-physician]").innerText()).toContain("CRM 123456/SP");
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/shell-menu-open.png` });
    await page.mouse.move(900, 400);
    await settle();
    expect(await menuState()).toEqual(COLLAPSED);

    await menu().getByRole("button", { name: "Novo laudo" }).focus();
    expect(await menuState()).toMatchObject({ state: "expanded", blurred: true });
    await page.locator("#main-content").focus();
    expect(await menuState()).toMatchObject({ state: "collapsed", blurred: false });
  });

  it("toggles with Control+B and Meta+B, writing the cookie each time", async () => {
    await open();
    await openShell(page, pages.origin());
    const cookie = async () => (await context.cookies()).find((c) => c.name === "sidebar_state");
    expect(await cookie()).toBeUndefined();
    await page.keyboard.press("Control+b");
    expect(await menuState()).toMatchObject({ state: "expanded", blurred: true });
    const written = await cookie();
    expect(written).toMatchObject({ value: "true", path: "/" });
    expect(written!.expires - Date.now() / 1000).toBeGreaterThan(604800 - 60);
    expect(written!.expires - Date.now() / 1000).toBeLessThanOrEqual(604800);
    await page.keyboard.press("Meta+b");
    expect(await menuState()).toMatchObject({ state: "collapsed" });
    expect((await cookie())?.value).toBe("false");
  });

  it("expands the settings group for its routes and collapses it for the main ones", async () => {
    await open();
    await openShell(page, pages.origin());
    const settings = menu().getByRole("button", { name: "Configurações" });
    expect(await settings.getAttribute("aria-expanded")).toBe("false");
    expect(await page.locator("#settings-navigation").count()).toBe(0);

    await settings.click();
    await title().getByText("Perfil").waitFor();
    expect(await settings.getAttribute("aria-expanded")).toBe("true");
    expect(await settings.getAttribute("aria-controls")).toBe("settings-navigation");
    const group = page.locator("#settings-navigation");
    expect(await group.getByRole("link").evaluateAll((links) => links.map((a) => [a.textContent?.trim(), a.getAttribute("href"), a.getAttribute("aria-current")]))).toEqual([
      ["Perfil", "#settings", "page"],
      ["Clínicas", "#clinic", null],
      ["Treinamento", "#training", null],
    ]);
    await group.getByRole("link", { name: "Clínicas" }).click();
    await title().getByText("Clínicas").waitFor();
    expect(await page.evaluate(() => location.hash)).toBe("");
    expect(await settings.getAttribute("aria-expanded")).toBe("true");
    await group.getByRole("link", { name: "Treinamento" }).click();
    await title().getByText("Treinamento").waitFor();

    await menu().getByRole("button", { name: "Início" }).click();
    await title().getByRole("img", { name: "Sormavine" }).waitFor();
    expect(await settings.getAttribute("aria-expanded")).toBe("false");
    expect(await page.locator("#settings-navigation").count()).toBe(0);
  });

  it("shows a screen's actions in the shell's footer slot, and hides the slot once the screen leaves", async () => {
    await open();
    await openShell(page, pages.origin());
    await menu().getByRole("button", { name: "Configurações" }).click();
    await page.getByRole("button", { name: "Salvar" }).waitFor();
    const slot = page.locator("#screen-actions");
    expect(await slot.locator("footer[data-screen-actions]").count()).toBe(1);
    expect(await slot.isVisible()).toBe(true);
    await menu().getByRole("button", { name: "Início" }).click();
    await title().getByRole("img", { name: "Sormavine" }).waitFor();
    expect(await slot.locator("footer").count()).toBe(0);
    expect(await slot.isVisible()).toBe(false);
  });

  it("renders a screen's actions in place while the shell's slot does not exist", async () => {
    await open();
    await openShell(page, pages.origin());
    await page.evaluate(() => document.getElementById("screen-actions")!.remove());
    await menu().getByRole("button", { name: "Configurações" }).click();
    await page.getByRole("button", { name: "Salvar" }).waitFor();
    expect(await page.locator("#main-content footer[data-screen-actions]").count()).toBe(1);
  });
});

describe("status panels", () => {
  it("a screen's code on its way shows the loading panel with the screen's text", async () => {
    await open();
    const release = await holdScript(/\/assets\/PatientsView-[\w-]{8}\.js$/);
    await openShell(page, pages.origin());
    await menu().getByRole("button", { name: "Pacientes" }).click();
    const loading = page.getByRole("status").filter({ hasText: "Abrindo pacientes…" });
    await loading.waitFor();
    expect(await page.locator("[data-first-section]").count()).toBe(1);
    release();
    await loading.waitFor({ state: "detached" });
  });
});

describe("the whole-page states", () => {
  it("start-up shows the boot screen once the start-up pause is over, until the session is known", async () => {
    await open();
    await noteScreens();
    await stopTheClock();
    await page.addInitScript(() => void window.__fakeHost.holding.push("bootstrap_session"));
    await page.goto(pages.origin() + "/");
    await expect.poll(async () => (await hostCalls(page)).map((call) => call.cmd)).toEqual(["bootstrap_session"]);
    await page.clock.runFor(149);
    expect(await screens()).toEqual([]);
    await page.clock.runFor(1);
    const boot = page.getByRole("status", { name: "Sormavine" });
    await boot.getByText("Sincronizando seu ambiente de trabalho…").waitFor();
    expect(await boot.getAttribute("aria-busy")).toBe("true");
    await releaseReplies(page, "bootstrap_session");
    await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).waitFor();
    expect(await screens()).toEqual(["boot", "consent"]);
  });

  it.each([
    ["no stored session: the sign-in screen", { ...SIGNED_IN, bootstrap_session: { ok: true, value: { status: "loggedOut" } } }, "login"],
    ["a stored session: the consent screen", SIGNED_IN, "consent"],
  ] as const)("answers within the start-up pause make the first screen drawn (%s), with nothing before it", async (_, script, first) => {
    await open(script);
    await noteScreens();
    // The pause never ends here: what shows comes within it.
    await stopTheClock();
    await page.goto(pages.origin() + "/");
    await expect.poll(screens).toEqual([first]);
    if (first === "consent") {
      expect((await hostCalls(page)).map((call) => call.cmd)).toEqual(["bootstrap_session", "get_me", "get_report_schema"]);
    }
  });

  it("with a stored session, stays on the start-up screen until consent can show: the sign-in screen never shows", async () => {
    await open();
    await noteScreens();
    const release = await holdScript(/\/assets\/SignedInScreens-[\w-]{8}\.js$/);
    await page.goto(pages.origin() + "/");
    await expect.poll(async () => (await hostCalls(page)).map((call) => call.cmd).sort()).toEqual(["bootstrap_session", "get_me", "get_report_schema"]);
    // Drawn once the start-up pause has passed, a moment after those calls.
    const boot = page.getByRole("status", { name: "Sormavine" });
    await boot.getByText("Sincronizando seu ambiente de trabalho…").waitFor();
    release();
    await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).waitFor();
    expect(await screens()).toEqual(["boot", "consent"]);
  });

  it("a failed start-up shows the error screen; its retry starts up again", async () => {
    await open({ ...SIGNED_IN, bootstrap_session: { ok: false, error: { code: "network_error", message: "Sem conexão com o serviço." } } });
    await page.goto(pages.origin() + "/");
    await page.getByText("Sem conexão com o serviço.").waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/error-screen.png` });
    await setReply(page, "bootstrap_session", SIGNED_IN.bootstrap_session);
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).waitFor();
  });

  it("the catalog banner shows while the forms come from the embedded copy, until a refresh brings the service's", async () => {
    await open({ ...SIGNED_IN, get_report_schema: { ok: true, value: { schema: EMBEDDED_SCHEMA, source: "bundle" } } });
    await openShell(page, pages.origin());
    const banner = page.locator("[data-catalog-banner]");
    await banner.getByText("Usando o catálogo de formulários embarcado. Tente atualizar antes de iniciar um novo laudo.").waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/shell-banner.png` });
    await setReply(page, "get_report_schema", SIGNED_IN.get_report_schema);
    await banner.getByRole("button", { name: "Tentar atualizar catálogo" }).click();
    await banner.waitFor({ state: "detached" });
  });

  it("the home screen of free access", async () => {
    const free = { ...PROFILE, account: { ...PROFILE.account, monthly_cents: 0, next_report_cents: 0, plan_code: "gratis", plan_name: "Gratuito" } };
    await open({ ...SIGNED_IN, get_me: { ok: true, value: free } });
    await openShell(page, pages.origin());
    const summary = page.getByRole("definition");
    await page.getByText("Sem assinatura paga ou cobrança por laudo.").waitFor();
    expect(await page.locator("dl[aria-label='Resumo da conta'] dt").allInnerTexts()).toEqual(["Acesso", "Plano"]);
    expect(await summary.allInnerTexts()).toEqual(["Gratuito", "Gratuito"]);
    await page.getByRole("button", { name: /Novo laudo Escreva, dite ou capture imagens/ }).click();
    await title().getByText("Novo laudo").waitFor();
  });
});
