import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { holdReplies, hostCalls, releaseReplies, setReply, type HostScript } from "./fake-host";
import { useHarness } from "./harness";
import { makePdf } from "./pdf-fixture";

const harness = useHarness("sources");
const SHOTS = process.env.SORMAVINE_SCREENSHOT_DIR;

const id = (n: number) => `00000000-0000-4000-8000-0000000000${String(n).padStart(2, "0")}`;
const sample = (n: number, status: string, over: Record<string, unknown> = {}) => ({
  id: id(n),
  status,
  mime_type: "image/jpeg",
  summary: "",
  contributions: [],
  questions: [],
  ...over,
});
const training = (revision: number, ...samples: unknown[]) => ({ id: id(99), report_kind: "tireoide", revision, guide: null, samples });
// A 1×1 PNG.
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";

const TAUGHT = sample(1, "incorporated", {
  summary: "Laudo de tireoide com medidas dos lobos e istmo.",
  contributions: [
    { purpose: "capture", key: "lobo_direito", value: "Lobo direito medido em três eixos.", variant: "", page: 1, region: [0, 0, 1, 1] },
    { purpose: "writing", key: "conclusao", value: "Conclusão em frase curta.", variant: "", page: 2, region: [] },
  ],
  questions: ["O istmo é sempre descrito?"],
});

function script(over: HostScript = {}): HostScript {
  return {
    get_training: { ok: true, value: training(3, TAUGHT, sample(2, "failed", { mime_type: "application/pdf" })) },
    training_file: { ok: true, value: { base64: PNG, mime_type: "image/png" } },
    pick_worksheet_files: { ok: true, value: [] },
    discard_worksheet_file: { ok: true, value: null },
    retry_training: { ok: true, value: {} },
    ...over,
  };
}

async function openTraining(host: HostScript): Promise<Page> {
  const page = await harness.open(host, "/tests/browser/mount/training.html");
  await page.getByPlaceholder("Buscar tipo de laudo").waitFor();
  return page;
}

async function chooseKind(page: Page, title: string) {
  await page.getByRole("button", { name: title, exact: true }).click();
  await page.getByRole("heading", { name: title, exact: true }).waitFor();
}

const calls = async (page: Page) => (await hostCalls(page)).map((c) => `${c.cmd} ${JSON.stringify(c.args)}`);
const count = async (page: Page, cmd: string) => (await hostCalls(page)).filter((c) => c.cmd === cmd).length;

describe("the kind picker", () => {
  it("lists the catalog's kinds and narrows them by a case-insensitive search that keeps accents", async () => {
    const page = await openTraining(script());
    await page.getByText("Escolha o tipo de laudo antes de adicionar exemplos.").waitFor();
    const titles = () => page.locator(".grid button").allInnerTexts();
    expect(await titles()).toHaveLength(16);
    await page.getByPlaceholder("Buscar tipo de laudo").fill("TIREOIDE");
    expect(await titles()).toEqual(["Tireoide", "Tireoide com Doppler"]);
    await page.getByPlaceholder("Buscar tipo de laudo").fill("obstetrico");
    expect(await titles()).toEqual([]);
    await page.getByPlaceholder("Buscar tipo de laudo").fill("obstétrico 1");
    expect(await titles()).toEqual(["Obstétrico 1º trim."]);
    expect(await hostCalls(page)).toEqual([]);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/training-picker.png` });
  });
});

describe("a kind's samples", () => {
  it("shows the version, the samples with their labels, and goes back to the picker", async () => {
    const page = await openTraining(script());
    await chooseKind(page, "Tireoide");
    await page.getByText("Padrão pronto · versão 3").waitFor();
    await page.getByRole("heading", { name: "Amostras adicionadas · 2" }).waitFor();
    const rows = await page.locator("button:has(span.line-clamp-3)").allInnerTexts();
    expect(rows.map((r) => r.replace(/\n+/g, " | "))).toEqual([
      "Incorporada | Laudo de tireoide com medidas dos lobos e istmo.",
      "Não processada | Amostra preservada para análise.",
    ]);
    expect(await page.getByText("Aprendendo com as amostras…", { exact: false }).count()).toBe(0);
    expect(await calls(page)).toEqual(['get_training {"reportKind":"tireoide"}']);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/training-kind.png`, fullPage: true });
    await page.getByRole("button", { name: "Voltar", exact: true }).click();
    await page.getByPlaceholder("Buscar tipo de laudo").waitFor();
    expect(await harness.problems()).toEqual([]);
  });

  it("polls every 2 s while a sample is queued or processing, and stops once none is", async () => {
    const page = await harness.open(script({ get_training: { ok: true, value: training(0, sample(1, "queued")) } }), "/tests/browser/mount/training.html");
    await page.clock.install();
    await page.getByPlaceholder("Buscar tipo de laudo").waitFor();
    // The page's time moves only when the test moves it.
    await page.clock.pauseAt(Date.now() + 1000);
    await chooseKind(page, "Mamas");
    await page.getByText("Aprendendo com as amostras… Você pode sair desta tela.").waitFor();
    expect(await page.getByText("Padrão pronto", { exact: false }).count()).toBe(0);
    await page.clock.runFor(2_000);
    await expect.poll(() => count(page, "get_training")).toBe(2);
    await setReply(page, "get_training", { ok: true, value: training(1, sample(1, "processing")) });
    await page.clock.runFor(2_000);
    await page.getByText("Analisando").waitFor();
    await setReply(page, "get_training", { ok: true, value: training(1, sample(1, "incorporated")) });
    await page.clock.runFor(2_000);
    await page.getByText("Incorporada").waitFor();
    await page.clock.runFor(10_000);
    expect(await count(page, "get_training")).toBe(4);
    expect(await page.getByText("Aprendendo com as amostras…", { exact: false }).count()).toBe(0);
    await page.getByText("Padrão pronto · versão 1").waitFor();
  });

  it("uploads the picked files, shows the new sample queued, and releases every staged file", async () => {
    const staged = (n: number) => ({ id: id(40 + n), fileName: `exemplo-${n}.jpg`, outputBytes: 1000, kind: "image", width: 10, height: 10, previewDataUrl: "data:image/jpeg;base64,/9j/", pageCount: null });
    const page = await openTraining(
      script({
        get_training: { ok: true, value: training(0) },
        pick_worksheet_files: { ok: true, value: [staged(1), staged(2)] },
        upload_training: { ok: true, value: training(0, sample(3, "queued")) },
      }),
    );
    await chooseKind(page, "Mamas");
    await page.getByText("Suas amostras adicionadas para esse tipo de laudo aparecerão aqui.").waitFor();
    await holdReplies(page, "upload_training");
    await page.getByRole("button", { name: "Arquivos" }).click();
    await page.getByRole("button", { name: "Enviando amostras…" }).waitFor();
    expect(await page.getByRole("button", { name: "Voltar", exact: true }).isDisabled()).toBe(true);
    await releaseReplies(page, "upload_training");
    await page.getByText("Na fila").waitFor();
    await page.getByRole("button", { name: "Arquivos" }).waitFor();
    expect((await calls(page)).slice(1)).toEqual([
      'pick_worksheet_files {"current":[]}',
      `upload_training {"ids":["${id(41)}","${id(42)}"],"reportKind":"mamas"}`,
      `discard_worksheet_file {"id":"${id(41)}"}`,
      `discard_worksheet_file {"id":"${id(42)}"}`,
    ]);
    await page.getByText("Aprendendo com as amostras… Você pode sair desta tela.").waitFor();
  });

  it("a refused upload shows its message with \"Tentar novamente\", and still releases the files", async () => {
    const page = await openTraining(
      script({
        pick_worksheet_files: { ok: true, value: [{ id: id(41), fileName: "a.pdf", outputBytes: 10, kind: "pdf", width: null, height: null, previewDataUrl: null, pageCount: 2 }] },
        upload_training: { ok: false, error: { code: "invalid_file", message: "Selecione os arquivos novamente." } },
      }),
    );
    await chooseKind(page, "Tireoide");
    await page.getByRole("button", { name: "Arquivos" }).click();
    await page.getByRole("alert").getByText("Selecione os arquivos novamente.").waitFor();
    await expect.poll(() => count(page, "discard_worksheet_file")).toBe(1);
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await page.getByRole("alert").waitFor({ state: "detached" });
    expect(await count(page, "get_training")).toBe(2);
  });
});

describe("a sample's view", () => {
  it("shows an image sample and what it taught, and asks a failed one to be analysed again", async () => {
    const page = await openTraining(script());
    await chooseKind(page, "Tireoide");
    await page.getByText("Incorporada").click();
    await page.getByRole("heading", { name: "Referência · Incorporada" }).waitFor();
    const image = page.getByRole("img", { name: "Documento original" });
    await image.waitFor();
    expect(await image.getAttribute("src")).toBe(`data:image/png;base64,${PNG}`);
    expect(await page.getByRole("button", { name: "Analisar novamente" }).count()).toBe(0);
    await page.getByText("O que esta amostra ensina").click();
    await page.getByText("Página 1 · Leitura dos dados").waitFor();
    await page.getByText("Página 2 · Redação").waitFor();
    await page.getByText("O istmo é sempre descrito?").waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/training-sample.png`, fullPage: true });
    await page.getByRole("button", { name: "Voltar às amostras" }).click();

    await page.getByText("Não processada").click();
    await page.getByRole("heading", { name: "Referência · Não processada" }).waitFor();
    await page.getByRole("button", { name: "Analisar novamente" }).click();
    await page.getByRole("heading", { name: "Amostras adicionadas · 2" }).waitFor();
    expect((await calls(page)).filter((c) => !c.startsWith("training_file"))).toEqual([
      'get_training {"reportKind":"tireoide"}',
      `retry_training {"id":"${id(2)}"}`,
      'get_training {"reportKind":"tireoide"}',
    ]);
    expect(await harness.problems()).toEqual([]);
  });

  it("asks for one new analysis at a time", async () => {
    const page = await openTraining(script());
    await chooseKind(page, "Tireoide");
    await page.getByText("Não processada").click();
    await holdReplies(page, "retry_training");
    const retry = page.getByRole("button", { name: "Analisar novamente" });
    await retry.click();
    await expect.poll(() => retry.isDisabled()).toBe(true);
    await retry.click({ force: true });
    await releaseReplies(page, "retry_training");
    await page.getByRole("heading", { name: "Amostras adicionadas · 2" }).waitFor();
    expect(await count(page, "retry_training")).toBe(1);
    expect(await harness.problems()).toEqual([]);
  });

  it("shows the first 10 pages of a PDF sample, and nothing of a file that is neither image nor PDF", async () => {
    const pdf = Buffer.from(makePdf(12)).toString("base64");
    const page = await openTraining(script({ training_file: { ok: true, value: { base64: pdf, mime_type: "application/pdf" } } }));
    await chooseKind(page, "Tireoide");
    await page.getByText("Incorporada").click();
    await page.locator('canvas[aria-label="Página 10 do PDF"]').waitFor();
    expect(await page.locator("canvas").count()).toBe(10);
    await page.getByRole("button", { name: "Voltar às amostras" }).click();

    await setReply(page, "training_file", { ok: true, value: { base64: PNG, mime_type: "image/svg+xml" } });
    await page.getByText("Não processada").click();
    await page.getByText("Abrindo original…").waitFor();
    expect(await page.locator("img, canvas").count()).toBe(0);
    expect(await harness.problems()).toEqual([]);
  });

  it("a failed download shows its message in place of the original", async () => {
    const page = await openTraining(script({ training_file: { ok: false, error: { code: "invalid_file", message: "Referência muito grande." } } }));
    await chooseKind(page, "Tireoide");
    await page.getByText("Incorporada").click();
    await page.getByRole("alert").getByText("Referência muito grande.").waitFor();
  });
});
