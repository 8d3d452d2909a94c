import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { holdReplies, hostCalls, releaseReplies, setReply, type HostScript } from "./fake-host";
import { useHarness } from "./harness";
import { makePdf } from "./pdf-fixture";
import { openMenuEntry, passConsent, SIGNED_IN } from "./signed-in";
import { historyEntryFixture } from "../../src/lib/testing/fixtures";

const harness = useHarness();
const HANDLE = "2e7d1c0b-9a8f-4e6d-b5c4-3a2b1c0d9e8f";
const REPORT = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
const PDF_URL = `http://sormavine-pdf.localhost/${HANDLE}`;

const row = (id: string, over: Record<string, unknown> = {}) => ({
  ...historyEntryFixture({ id, report_kind: "obstetrico1_tri", ga_display: "12 semanas e 3 dias", month_sequence: 1, created_at: "2026-03-10T14:30:00-03:00" }),
  ...over,
});

function script(over: HostScript = {}): HostScript {
  return {
    ...SIGNED_IN,
    get_report_history: {
      ok: true,
      value: {
        reports: [
          row(REPORT),
          row("8b7c6d5e-4f3a-4b2c-9d0e-1f2a3b4c5d6e", { created_at: null, ga_display: null, rectification: "adendo" }),
          row("9c8d7e6f-5a4b-4c3d-8e2f-1a0b9c8d7e6f", { report_kind: null, rectification: "retratacao" }),
          row("0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f7a", { report_kind: "descontinuado" }),
        ],
      },
    },
    open_report_pdf: {
      ok: true,
      value: { handle: HANDLE, url: PDF_URL, reportId: REPORT, fileName: `laudo-${REPORT}.pdf`, chargedCents: null, balanceCents: null },
    },
    discard_report_pdf: { ok: true, value: null },
    save_report_pdf: { ok: true, value: true },
    ...over,
  };
}

/** Serves `pages` pages at the PDF's address, or refuses it as the native side does for a handle it no longer holds. */
async function servePdf(page: Page, pages: number | "gone") {
  await page.route("http://sormavine-pdf.localhost/**", (route) =>
    pages === "gone"
      ? route.fulfill({ status: 404, contentType: "text/plain", body: "not found" })
      : route.fulfill({
          status: 200,
          contentType: "application/pdf",
          headers: { "Access-Control-Allow-Origin": harness.origin(), "Cache-Control": "no-store" },
          body: Buffer.from(makePdf(pages)),
        }),
  );
}

/** Signs in with a stored session and opens "Histórico" in the shell's menu. */
async function openHistory(host: HostScript, pages: number | "gone" = 3): Promise<Page> {
  const page = await harness.open(host);
  await servePdf(page, pages);
  await passConsent(page);
  await openMenuEntry(page, "Histórico");
  await page.getByRole("region", { name: "Laudos emitidos" }).or(page.getByText("Nenhum laudo emitido ainda.")).waitFor();
  return page;
}

const START_UP = ["bootstrap_session", "get_me", "get_report_schema"];
const commands = async (page: Page) =>
  (await hostCalls(page)).filter((c) => !START_UP.includes(c.cmd)).map((c) => (c.args.handle ? `${c.cmd} ${c.args.handle}` : c.cmd));
const list = (page: Page) => page.getByRole("region", { name: "Laudos emitidos" });
/** Each row's own button, without its "Retificar laudo" beside it. */
const rows = (page: Page) => list(page).getByRole("button", { name: /^(?!Retificar laudo$)/ });

describe("history", () => {
  it("lists the rows in the order received, with the date in São Paulo time and the rectification label", async () => {
    const page = await openHistory(script());
    const texts = (await rows(page).allInnerTexts()).map((t) => t.replace(/\u202f/g, " ").replace(/\n+/g, " | "));
    expect(texts).toEqual([
      "Obstétrico 1º trim. | 12 semanas e 3 dias · 10 de mar. de 2026, 14:30",
      "Obstétrico 1º trim. | IG não informada · Data indisponível · Adendo",
      "Laudo | 12 semanas e 3 dias · 10 de mar. de 2026, 14:30 · Retratação",
      "Laudo | 12 semanas e 3 dias · 10 de mar. de 2026, 14:30",
    ]);
    // The row without a kind cannot be rectified.
    expect(await list(page).getByRole("button", { name: "Retificar laudo" }).count()).toBe(3);
    expect(await harness.problems()).toEqual([]);
  });

  it("shows the empty list, and a failed load above the list", async () => {
    const empty = await openHistory(script({ get_report_history: { ok: true, value: { reports: [] } } }));
    await empty.getByText("Nenhum laudo emitido ainda.").waitFor();
    await setReply(empty, "get_report_history", {
      ok: false,
      error: { code: "network_error", message: "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente." },
    });
    await empty.getByRole("button", { name: "Atualizar histórico" }).click();
    await empty.getByRole("alert").getByText("Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente.").waitFor();
  });
});

describe("the PDF viewer", () => {
  it("draws every page at scale 1.45 and saves copies; a cancelled dialog shows nothing", async () => {
    const page = await openHistory(script({ save_report_pdf: { ok: true, value: false } }), 3);
    await rows(page).first().click();
    for (const n of [1, 2, 3]) await page.locator(`canvas[aria-label="Página ${n} do PDF"]`).waitFor();
    // The fixture's pages are 200 points square.
    const sizes = await page.locator("canvas").evaluateAll((all) => all.map((c) => [(c as HTMLCanvasElement).width, (c as HTMLCanvasElement).height]));
    expect(sizes).toEqual([[290, 290], [290, 290], [290, 290]]);
    await page.getByText(`laudo-${REPORT}.pdf`).waitFor();

    const save = page.getByRole("button", { name: "Salvar para compartilhar" });
    await save.click();
    await expect.poll(() => commands(page)).toContain(`save_report_pdf ${HANDLE}`);
    await save.waitFor();
    expect(await page.getByRole("status").count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);

    await setReply(page, "save_report_pdf", { ok: true, value: true });
    await save.click();
    await page.getByText("Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência.").waitFor();
    await setReply(page, "save_report_pdf", { ok: false, error: { code: "save_failed", message: "Não foi possível salvar o PDF." } });
    await save.click();
    await page.getByRole("alert").getByText("Não foi possível salvar o PDF.").waitFor();
    expect(await page.getByText("Cópia salva.", { exact: false }).count()).toBe(0);

    await page.getByRole("button", { name: "Concluir" }).click();
    await rows(page).first().waitFor();
    expect(await commands(page)).toEqual([
      "get_report_history",
      "open_report_pdf",
      `save_report_pdf ${HANDLE}`,
      `save_report_pdf ${HANDLE}`,
      `save_report_pdf ${HANDLE}`,
      `discard_report_pdf ${HANDLE}`,
    ]);
    expect(await harness.problems()).toEqual([]);
  });

  it("cannot be finished under an open save dialog, and finishes once however quickly \"Concluir\" is pressed again", async () => {
    const page = await openHistory(script());
    await rows(page).first().click();
    await page.locator('canvas[aria-label="Página 1 do PDF"]').waitFor();
    await holdReplies(page, "save_report_pdf");
    await page.getByRole("button", { name: "Salvar para compartilhar" }).click();
    await page.getByRole("button", { name: "Salvando…" }).waitFor();
    const finish = page.getByRole("button", { name: "Concluir" });
    expect(await finish.isDisabled()).toBe(true);
    await releaseReplies(page, "save_report_pdf");
    await page.getByText("Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência.").waitFor();
    await holdReplies(page, "discard_report_pdf");
    await finish.click();
    await expect.poll(() => finish.isDisabled()).toBe(true);
    await finish.click({ force: true });
    await releaseReplies(page, "discard_report_pdf");
    await rows(page).first().waitFor();
    expect((await commands(page)).filter((c) => c.startsWith("discard_report_pdf"))).toEqual([`discard_report_pdf ${HANDLE}`]);
    expect(await harness.problems()).toEqual([]);
  });

  it("a copy the native side no longer holds shows the copy's load error; saving is off and \"Concluir\" still releases it", async () => {
    const page = await openHistory(script(), "gone");
    await rows(page).first().click();
    await page
      .getByRole("alert")
      .getByText("Não foi possível abrir esta cópia agora. Tente novamente; o laudo continua guardado e a reentrega não gera cobrança.")
      .waitFor();
    expect(await page.getByRole("button", { name: "Salvar para compartilhar" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Concluir" }).click();
    await rows(page).first().waitFor();
    expect((await commands(page)).at(-1)).toBe(`discard_report_pdf ${HANDLE}`);
  });

  it("releases the copy when the screen is left while it is shown", async () => {
    const page = await openHistory(script());
    await rows(page).first().click();
    await page.locator('canvas[aria-label="Página 1 do PDF"]').waitFor();
    await openMenuEntry(page, "Início");
    await expect.poll(() => commands(page)).toContain(`discard_report_pdf ${HANDLE}`);
  });

  it("releases at once a copy that arrives after the screen was left, and both buttons of every row wait meanwhile", async () => {
    const page = await openHistory(script());
    await holdReplies(page, "open_report_pdf");
    await rows(page).first().click();
    await page.getByText("Abrindo PDF…").waitFor();
    expect(await list(page).getByRole("button").evaluateAll((all) => all.map((b) => (b as HTMLButtonElement).disabled))).toEqual(Array(7).fill(true));
    await openMenuEntry(page, "Início");
    await page.getByRole("region", { name: "Laudos emitidos" }).waitFor({ state: "detached" });
    expect(await commands(page)).not.toContain(`discard_report_pdf ${HANDLE}`);
    await releaseReplies(page, "open_report_pdf");
    await expect.poll(() => commands(page)).toContain(`discard_report_pdf ${HANDLE}`);
    expect(await page.locator("canvas").count()).toBe(0);
  });
});

describe("rectification", () => {
  const sources = useHarness("sources");

  it("offers \"Retificar laudo\" for rows with a kind, known to the catalog or not, and waits while a row opens", async () => {
    const page = await sources.open(script(), "/tests/browser/mount/history.html");
    await page.getByRole("region", { name: "Laudos emitidos" }).waitFor();
    const rectify = page.getByRole("button", { name: "Retificar laudo" });
    expect(await rectify.count()).toBe(3); // the row without a kind has none
    expect(await rectify.first().getAttribute("title")).toBe("Retificar laudo");
    await rectify.last().click();
    expect(await page.evaluate(() => (window as unknown as { __rectified: string[] }).__rectified)).toEqual([
      "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f7a",
    ]);
    await holdReplies(page, "open_report_pdf");
    await rows(page).first().click();
    await page.getByText("Abrindo PDF…").waitFor();
    expect(await rectify.evaluateAll((all) => all.map((b) => (b as HTMLButtonElement).disabled))).toEqual([true, true, true]);
    expect(await sources.problems()).toEqual([]);
  });
});
