// The review screen in the built page: a kind picked, the report written in
// the paper editor, checked, emitted and shown; the editor's restyling and
// caret; the emission's refusals.
import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hostCalls, holdReplies, releaseReplies, type HostScript } from "./fake-host";
import { documentEvent, DICTATION_HOST, startSession, stops, transcript } from "./dictation-channel";
import { usePages } from "./harness";
import { makePdf } from "./pdf-fixture";
import { openMenuEntry, openShell, PROFILE, SCREEN_HOST } from "./signed-in";
import { historyEntryFixture, ISSUE, PATIENT } from "../../src/lib/testing/fixtures";

const HANDLE = "2e7d1c0b-9a8f-4e6d-b5c4-3a2b1c0d9e8f";
const REPORT = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";

const HOST: HostScript = {
  ...SCREEN_HOST,
  validate_report: { ok: true, value: { ready: true, issues: [] } },
  resolve_review_patient: { ok: true, value: { patient: PATIENT, extraction_proof: null } },
  generate_report: {
    ok: true,
    value: { handle: HANDLE, url: `http://sormavine-pdf.localhost/${HANDLE}`, reportId: REPORT, fileName: `laudo-${REPORT}.pdf`, chargedCents: 990, balanceCents: 4010 },
  },
};
const SHOTS = process.env.SORMAVINE_SCREENSHOTS;

const pages = usePages("built", { checked: true });
let context: BrowserContext;
let page: Page;
let errors: string[];

/** `gone`: the PDF's address is refused, as the native side does for a handle it does not hold. */
async function open(script: HostScript = HOST, pdf: "served" | "gone" = "served", width = 1100): Promise<void> {
  ({ page, context, errors } = await pages.open(script, { viewport: { width, height: 800 } }));
  await page.route("http://sormavine-pdf.localhost/**", (route) =>
    pdf === "gone"
      ? route.fulfill({ status: 404, contentType: "text/plain", headers: { "Access-Control-Allow-Origin": pages.origin() }, body: "not found" })
      : route.fulfill({ status: 200, contentType: "application/pdf", headers: { "Access-Control-Allow-Origin": pages.origin() }, body: Buffer.from(makePdf(2)) }),
  );
}

/** Opens "Novo laudo" in the shell, picks a kind and its clinic, and leaves the caret in the empty paper editor. */
async function openEditor(kind = "Abdome total"): Promise<void> {
  await openShell(page, pages.origin());
  await openMenuEntry(page, "Novo laudo");
  await page.getByRole("button", { name: kind, exact: true }).click();
  await page.getByRole("heading", { name: "Clínica" }).waitFor();
  await page.getByRole("button", { name: "Clínica Imagem" }).click();
  await page.getByRole("textbox", { name: "Laudo" }).click();
}

/** Writes `body` in the editor of `kind`, advances, types the patient in the identity step and checks. */
async function checkFromIdentity(kind: string, body: string): Promise<void> {
  await openEditor(kind);
  await page.keyboard.type(body);
  await page.getByRole("button", { name: "Avançar" }).click();
  await expect.poll(focusedId).toBe("patient-name-extracted");
  await page.keyboard.type("Ana Souza");
  await page.getByRole("textbox", { name: "Nascimento" }).fill("02011990");
  await page.getByRole("button", { name: "Conferir laudo" }).click();
}

const editor = () => page.getByRole("textbox", { name: "Laudo" });
const lines = () => editor().evaluate((el) => Array.from(el.children, (c) => [(c as HTMLElement).dataset.kind, c.textContent, c.querySelector("strong")?.textContent ?? null]));
const text = () => lines().then((all) => all.map(([, line]) => line).join("\n"));
/** The caret as [line index, offset within the line's text]. */
const caret = () =>
  editor().evaluate((el) => {
    const range = document.getSelection()!.getRangeAt(0);
    const line = Array.from(el.children).findIndex((c) => c.contains(range.startContainer));
    const before = document.createRange();
    before.setStart(el.children[line], 0);
    before.setEnd(range.startContainer, range.startOffset);
    return [line, before.toString().length];
  });

/** Whether the element is wholly inside the scrolling content's visible part. */
const inView = (selector: string) =>
  page.evaluate((css) => {
    const element = document.querySelector(css);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const view = document.getElementById("main-content")!.getBoundingClientRect();
    return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
  }, selector);
const focusedId = () => page.evaluate(() => document.activeElement?.id ?? null);

describe("the main path", () => {
  it("picks a kind, writes, checks with the patient's identity, emits once and shows the PDF", async () => {
    await open();
    await openEditor();
    await page.getByText("Comece a escrever ou use o microfone…").waitFor();
    await page.keyboard.type("FÍGADO");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Fígado: dimensões normais.");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.keyboard.type("CONCLUSÃO:");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Exame normal.");
    expect(await lines()).toEqual([
      ["heading", "FÍGADO", null],
      ["measurement", "Fígado: dimensões normais.", "Fígado:"],
      ["space", "", null],
      ["heading", "CONCLUSÃO:", null],
      ["paragraph", "Exame normal.", null],
    ]);
    const next = page.getByRole("button", { name: "Avançar" });
    await expect.poll(() => next.isEnabled()).toBe(true);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-editor.png` });

    await next.click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("patient-name-extracted");
    await page.keyboard.type("Ana Souza");
    await page.getByRole("textbox", { name: "Nascimento" }).fill("02011990");
    expect(await page.getByRole("textbox", { name: "Nascimento" }).inputValue()).toBe("02/01/1990");
    await holdReplies(page, "generate_report");
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await page.getByRole("heading", { name: "Dados prontos para emissão" }).waitFor();
    await page.getByRole("button", { name: "Gerando…" }).waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-final.png`, fullPage: true });
    await releaseReplies(page, "generate_report");
    await page.locator('canvas[aria-label="Página 2 do PDF"]').waitFor();

    const calls = await hostCalls(page);
    const generate = calls.filter((call) => call.cmd === "generate_report");
    expect(generate).toHaveLength(1);
    const input = generate[0].args.input as Record<string, unknown>;
    expect(input.emission_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(input).toMatchObject({
      conclusion_override: "FÍGADO\nFígado: dimensões normais.\n\nCONCLUSÃO:\nExame normal.",
      clinic_id: PROFILE.clinic.id,
      supersedes_report_id: null,
      rectification: null,
      extracted_original: null,
    });
    expect(calls.find((call) => call.cmd === "resolve_review_patient")?.args).toMatchObject({
      input: { fullName: "Ana Souza", birthdateIso: "1990-01-02" },
    });
  });
});

describe("the paper editor", () => {
  it("restyles the line being typed in without moving the caret", async () => {
    await open();
    await openEditor();
    await page.keyboard.type("Baço homogêneo");
    await page.keyboard.press("Home");
    for (let i = 0; i < 4; i += 1) await page.keyboard.press("ArrowRight");
    await page.keyboard.type(":");
    expect(await lines()).toEqual([["measurement", "Baço: homogêneo", "Baço:"]]);
    expect(await caret()).toEqual([0, 5]);
    await page.keyboard.type("x");
    expect(await lines()).toEqual([["measurement", "Baço:x homogêneo", "Baço:"]]);
  });

  it("deleting the label's colon makes a paragraph and keeps the caret", async () => {
    await open();
    await openEditor();
    await page.keyboard.type("Útero: 7,0 x 4,0 cm");
    await page.keyboard.press("Home");
    for (let i = 0; i < 6; i += 1) await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Backspace");
    expect(await lines()).toEqual([["paragraph", "Útero 7,0 x 4,0 cm", null]]);
    expect(await caret()).toEqual([0, 5]);
    await page.keyboard.type("!");
    expect(await lines()).toEqual([["paragraph", "Útero! 7,0 x 4,0 cm", null]]);
  });

  it("leaves a composition alone until it ends", async () => {
    await open();
    await openEditor();
    await page.keyboard.type("Rim: ");
    const cdp = await context.newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "ã", selectionStart: 1, selectionEnd: 1 });
    // "Rim: ã" would be a measurement: while composing, the line keeps the kind it had.
    expect(await lines()).toEqual([["heading", "Rim: ã", null]]);
    await cdp.send("Input.insertText", { text: "ã" });
    expect(await lines()).toEqual([["measurement", "Rim: ã", "Rim:"]]);
  });

  it("reads as text whatever markup is pasted", async () => {
    await open();
    await openEditor();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/html", "<b>Fígado</b><img src=x onerror=alert(1)>");
      data.setData("text/plain", "Fígado: <img>");
      document.querySelector('[aria-label="Laudo"]')!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.keyboard.type(" ok");
    await editor().blur();
    expect(await editor().evaluate((el) => el.querySelectorAll("img, b").length)).toBe(0);
  });
});

/** Writes a line, gives the patient's identity and checks, which emits at once; the emission's reply waits until the final review shows. */
async function reachFinal(script: HostScript, pdf: "served" | "gone" = "served", width?: number): Promise<void> {
  await open(script, pdf, width);
  await openEditor();
  await holdReplies(page, "generate_report");
  await page.keyboard.type("Fígado: normal.");
  await expect.poll(() => page.getByRole("button", { name: "Avançar" }).isEnabled()).toBe(true);
  await page.getByRole("button", { name: "Avançar" }).click();
  await page.keyboard.type("Ana Souza");
  await page.getByRole("textbox", { name: "Nascimento" }).fill("02011990");
  await page.getByRole("button", { name: "Conferir laudo" }).click();
  await page.getByRole("heading", { name: "Dados prontos para emissão" }).waitFor();
  await releaseReplies(page, "generate_report");
}

describe("a measurement scan in the editor", () => {
  const FILE = { id: "7f3e2d1c-0b9a-4876-9543-210fedcba987", fileName: "planilha.png", outputBytes: 150_000, kind: "image", width: 800, height: 600, pageCount: null, previewDataUrl: "data:image/jpeg;base64,/9j/2wBDAAEBAQ==" };
  const SCANNING: HostScript = {
    ...HOST,
    pick_worksheet_files: { ok: true, value: [FILE] },
    process_worksheet: { ok: true, value: { context: {}, extracted: { hepatometria_d_mm: 142 }, extraction_proof: "proof-1", fmf: null, calculation_status: { code: "ready" } } },
    builder_measurements: { ok: true, value: { text: "Lobo hepático direito: 142 mm" } },
    discard_worksheet_file: { ok: true, value: null },
  };
  const recalculated = async () =>
    ((await hostCalls(page)).filter((c) => c.cmd === "recalculate_report").at(-1)?.args.input as { extracted: Record<string, unknown> }).extracted;

  it("places its text and values, and one undo takes both back", async () => {
    await open(SCANNING);
    await openEditor();
    await page.keyboard.type("Fígado: normal.");
    await page.getByRole("button", { name: "Escanear nova imagem" }).click();
    await expect.poll(text).toBe("Lobo hepático direito: 142 mm\n\nFígado: normal.");
    await expect.poll(recalculated).toMatchObject({ hepatometria_d_mm: 142 });
    expect((await hostCalls(page)).find((c) => c.cmd === "builder_measurements")?.args).toMatchObject({ input: { report_kind: "abdome_total", extracted: { hepatometria_d_mm: 142 } } });

    await page.getByRole("button", { name: "Desfazer última alteração" }).click();
    await expect.poll(text).toBe("Fígado: normal.");
    await expect.poll(async () => Object.hasOwn(await recalculated(), "hepatometria_d_mm")).toBe(false);
  });
});

describe("emission refusals", () => {
  const ids = async () => (await hostCalls(page)).filter((c) => c.cmd === "generate_report").map((c) => (c.args.input as { emission_id: string }).emission_id);

  it("insufficient credits stays in the final review and a retry carries the same emission id", async () => {
    await reachFinal({ ...HOST, generate_report: { ok: false, error: { code: "insufficient_credits", message: "Saldo insuficiente para emitir." } } });
    await page.getByText("Saldo insuficiente para emitir.").waitFor();
    await page.getByText("Saldo atual: R$ 50,00").waitFor();
    await page.getByRole("button", { name: "Gerar PDF" }).click();
    await expect.poll(async () => (await ids()).length).toBe(2);
    const [first, second] = await ids();
    expect(second).toBe(first);
  });

  it("an issued but unavailable report locks the emission and, after the notice is dismissed, keeps its reason and the way to History", async () => {
    await reachFinal({ ...HOST, generate_report: { ok: false, error: { code: "report_issued_but_unavailable", message: "O laudo foi emitido. Não gere novamente." } } });
    await page.getByText("O laudo foi emitido. Não gere novamente.").waitFor();
    expect(await page.getByRole("button", { name: "Gerar PDF" }).isDisabled()).toBe(true);
    const locked = page.locator("[data-emission-locked]");
    await locked.getByRole("button", { name: "Abrir histórico" }).waitFor();
    await page.getByRole("button", { name: "Dispensar aviso" }).click();
    expect(await page.getByText("O laudo foi emitido. Não gere novamente.").count()).toBe(0);
    expect(await locked.getByText("Este laudo já foi emitido. Recupere a cópia no Histórico.", { exact: true }).isVisible()).toBe(true);
    expect(await locked.getByRole("button", { name: "Abrir histórico" }).isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Gerar PDF" }).isDisabled()).toBe(true);
  });

  it.each([
    ["the service unavailable", { code: "server_error", message: "O servidor não conseguiu concluir a solicitação.", status: 503 }, "#review-screen-notice", "review-final-503"],
    ["issued but unavailable", { code: "report_issued_but_unavailable", message: "O laudo foi emitido. Não gere novamente." }, "#review-screen-notice", "review-final-issued"],
    ["insufficient credits", { code: "insufficient_credits", message: "Saldo insuficiente para emitir." }, "#review-credits-notice", null],
  ])("at 1280×800, a refusal (%s) is brought into view below the document and announced", async (_, error, selector, shot) => {
    await reachFinal({ ...HOST, generate_report: { ok: false, error } }, "served", 1280);
    const notice = page.locator(selector);
    await notice.getByText(error.message, { exact: true }).waitFor();
    await expect.poll(() => inView(selector)).toBe(true);
    expect(await notice.getAttribute("role")).toBe(selector === "#review-screen-notice" ? "alert" : "status");
    // The document above it is taller than what is left of the window.
    expect(await page.evaluate(() => document.getElementById("main-content")!.scrollTop)).toBeGreaterThan(0);
    if (SHOTS && shot) await page.screenshot({ path: `${SHOTS}/${shot}.png` });
  });

  const missing = (issues: unknown) => ({ ok: false as const, error: { code: "missing_required_fields", message: "Faltam dados obrigatórios.", issues } });
  const birthdate = { ...ISSUE, field: "patient_birthdate_iso_extracted", message: "Informe o nascimento.", target: { route: "review", field_keys: ["patient_birthdate_iso_extracted"] } };
  it.each([
    ["missing fields go back to the form and focus the first one", missing([birthdate]), "Faltam dados obrigatórios.", "form", "patient-birthdate-iso-extracted"],
    [
      "missing fields in a list the page cannot read only tell so",
      missing("nope"),
      "O servidor recusou a emissão com uma resposta incompatível. Confira os dados novamente.",
      "form",
      null,
    ],
    ["a bad request goes back to the form with the service's text", { ok: false as const, error: { code: "bad_request", message: "Pedido inválido." } }, "Pedido inválido.", "form", null],
    ["any other failure stays in the final review with its text", { ok: false as const, error: { code: "network_error", message: "Sem conexão com o servidor." } }, "Sem conexão com o servidor.", "final", null],
  ] as const)("%s", async (_, refusal, notice, view, focused: string | null) => {
    await reachFinal({ ...HOST, generate_report: refusal });
    await page.locator("[data-screen-notice]").getByText(notice, { exact: true }).waitFor();
    expect(await page.getByRole("heading", { name: "Dados prontos para emissão" }).count()).toBe(view === "final" ? 1 : 0);
    // null: no field takes the focus.
    const field = () => page.evaluate(() => (document.activeElement?.matches("input, textarea, [contenteditable]") ? document.activeElement.id : null));
    await expect.poll(field).toBe(focused);
  });

  it("an emission conflict returns to the review with the service's text", async () => {
    await reachFinal({ ...HOST, generate_report: { ok: false, error: { code: "emission_conflict", message: "A revisão mudou." } } });
    await page.getByText("A revisão mudou.").waitFor();
    await page.getByRole("button", { name: "Conferir laudo" }).waitFor();
    expect(await page.getByRole("heading", { name: "Dados prontos para emissão" }).count()).toBe(0);
  });
});

describe("the emitted PDF", () => {
  it("that cannot be loaded tells not to emit again but to recover the copy from History", async () => {
    await reachFinal(HOST, "gone");
    await page.getByRole("alert").getByText("O PDF não pôde ser aberto. Não gere novamente: recupere a cópia já emitida no Histórico.", { exact: true }).waitFor();
    expect(await page.getByRole("button", { name: "Salvar para compartilhar" }).isDisabled()).toBe(true);
    expect((await hostCalls(page)).filter((c) => c.cmd === "generate_report")).toHaveLength(1);
    // The refused address is the only error the page saw.
    expect(errors.splice(0).filter((e) => !e.startsWith("console: Failed to load resource: the server responded with a status of 404"))).toEqual([]);
  });
});

describe("dictation into the editor", () => {
  const DICTATING: HostScript = {
    ...HOST,
    ...DICTATION_HOST,
    builder_conclusion: { ok: true, value: { body: "FÍGADO\nFígado: normal.\n\nCONCLUSÃO:\nExame normal." } },
  };
  const mic = (name: string) => page.getByRole("button", { name, exact: true });
  const capture = () => page.getByRole("dialog", { name: "Captura de voz" });

  it("shows the speech as it is heard, replaces the document, finishes, and dictates on at the service's caret", async () => {
    await open(DICTATING);
    await openEditor();
    await page.keyboard.type("FÍGADO");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Fígado: normal.");
    await page.keyboard.press("Home");

    const session = await startSession(page, () => mic("Ditar conclusão").click());
    expect(session.builder).toEqual({
      type: "builder",
      report_kind: "abdome_total",
      extracted: expect.any(Object),
      auto_intent: true,
      body: "FÍGADO\nFígado: normal.",
      cursor_utf16: 7,
    });
    expect(Object.keys(session.builder as object)[0]).toBe("type");
    await capture().getByRole("status").filter({ hasText: "Conectando o serviço de voz…" }).waitFor();
    expect(await editor().getAttribute("aria-disabled")).toBe("true");

    await session.emit({ type: "ready" }, transcript("Vesícula biliar", "sem cál"));
    await capture().getByRole("status", { name: "Captura de voz em andamento" }).waitFor();
    const speech = capture().locator("[data-captured-speech]");
    await expect.poll(() => speech.textContent()).toBe("Vesícula biliar sem cál");
    expect(await speech.locator("[data-provisional]").textContent()).toBe("sem cál");
    expect(await mic("Encerrar ditado").locator(".recording.pulsing").count()).toBe(1);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-dictation.png` });

    const body = "FÍGADO\nFígado: normal.\nVesícula biliar sem cálculos.";
    await session.emit(documentEvent(body, 52, "Vesícula biliar sem cálculos"));
    await expect.poll(text).toBe(body);
    await expect.poll(() => speech.textContent()).toBe("Vesícula biliar sem cálculos");

    await capture().getByRole("button", { name: "Ok" }).click();
    await capture().getByRole("button", { name: "Processando…" }).waitFor();
    expect(await capture().getByRole("button", { name: "Processando…" }).isDisabled()).toBe(true);
    await mic("Concluindo a transcrição…").waitFor();
    expect(await stops(page)).toEqual([{ cancel: false }]);
    await session.emit({ type: "ready" }, { type: "done" });
    await releaseReplies(page, "start_dictation");
    await capture().waitFor({ state: "detached" });
    expect(await editor().getAttribute("aria-disabled")).toBeNull();
    expect(await text()).toBe(body);

    // The next session starts where the service left the caret.
    const next = await startSession(page, () => mic("Ditar conclusão").click());
    expect(next.builder).toMatchObject({ body, cursor_utf16: 52 });
  });

  it("applies an edit made from the current text at once and refuses an outdated one, keeping the text", async () => {
    await open(DICTATING);
    await openEditor();
    await page.keyboard.type("Fígado: normal.");

    const stale = await startSession(page, () => mic("Ditar conclusão").click());
    await stale.emit({ type: "ready" }, { type: "edit_confirmation", original_body: "Fígado: normal", proposed_body: "Fígado: aumentado.", removed: ["normal"], added: ["aumentado"] });
    const refused = page.getByRole("dialog", { name: "Editor de laudo" });
    await refused.getByText("Resultado de edição inválido ou desatualizado. O texto foi preservado.").waitFor();
    expect(await stops(page)).toEqual([{ cancel: true }]);
    expect(await text()).toBe("Fígado: normal.");
    await refused.getByRole("button", { name: "OK" }).click();
    await refused.waitFor({ state: "detached" });
    await releaseReplies(page, "start_dictation");

    const applied = await startSession(page, () => mic("Ditar conclusão").click());
    await applied.emit(
      { type: "ready" },
      { type: "edit_confirmation", original_body: "Fígado: normal.", proposed_body: "Fígado: aumentado.", removed: ["normal"], added: ["aumentado"] },
      documentEvent("ignorado", 0),
    );
    await expect.poll(text).toBe("Fígado: aumentado.");
    await applied.emit({ type: "done" });
    await releaseReplies(page, "start_dictation");
    await capture().waitFor({ state: "detached" });
    expect(await text()).toBe("Fígado: aumentado.");
    // Each change is one undo step of the review.
    await page.getByRole("button", { name: "Desfazer última alteração" }).click();
    await expect.poll(text).toBe("Fígado: normal.");
  });

  it("hiding the window cancels the session and keeps what was received", async () => {
    await open(DICTATING);
    await openEditor();
    const session = await startSession(page, () => mic("Ditar conclusão").click());
    await session.emit({ type: "ready" }, documentEvent("Baço: normal.", 13));
    await expect.poll(text).toBe("Baço: normal.");
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await capture().waitFor({ state: "detached" });
    expect(await stops(page)).toEqual([{ cancel: true }]);
    await session.emit(documentEvent("tarde", 0));
    await releaseReplies(page, "start_dictation");
    expect(await text()).toBe("Baço: normal.");
    expect(await mic("Ditar conclusão").isEnabled()).toBe(true);
  });

  it("generates the conclusion from the text, locking the controls until the answer", async () => {
    await open(DICTATING);
    await openEditor();
    const generate = page.getByRole("button", { name: "Gerar conclusão" });
    expect(await generate.isDisabled()).toBe(true);
    await page.keyboard.type("FÍGADO");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Fígado: normal.");
    await holdReplies(page, "builder_conclusion");
    await generate.click();
    await page.getByRole("status").filter({ hasText: "Gerando conclusão…" }).waitFor();
    for (const name of ["Ditar conclusão", "Gerar conclusão", "Escanear nova imagem"]) expect(await mic(name).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Avançar" }).isDisabled()).toBe(true);
    await releaseReplies(page, "builder_conclusion");
    await expect.poll(text).toBe("FÍGADO\nFígado: normal.\n\nCONCLUSÃO:\nExame normal.");
    const call = (await hostCalls(page)).find((c) => c.cmd === "builder_conclusion");
    expect(call?.args).toEqual({ input: { report_kind: "abdome_total", body: "FÍGADO\nFígado: normal.", style_guide: null } });
    expect(await mic("Ditar conclusão").isEnabled()).toBe(true);
  });
});

describe("errors the check finds where the screen does not draw them", () => {
  const error = (key: string, message: string) => ({ ...ISSUE, field: key, message, target: { route: "review", field_keys: [key] } });
  const REFERENCE = error("references.efw", "Confira a referência do peso fetal.");
  const HEART_RATE = error("bcf", "Informe o BCF.");
  const notices = () => page.locator("[data-review-notices] [role=alert]");

  /** The two messages listed in the notices and in view, the first of them focused. */
  async function listedAndFocused(): Promise<void> {
    await expect.poll(() => notices().allInnerTexts()).toEqual([expect.stringContaining(REFERENCE.message), expect.stringContaining(HEART_RATE.message)]);
    await expect.poll(focusedId).toBe("review-unplaced-notice");
    expect(await page.locator("#review-unplaced-notice").innerText()).toContain(REFERENCE.message);
    for (const index of [0, 1]) {
      await expect.poll(() => notices().nth(index).evaluate((element) => {
        const box = element.getBoundingClientRect();
        const view = document.getElementById("main-content")!.getBoundingClientRect();
        return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
      })).toBe(true);
    }
  }

  it("from the identity step: a reference's and a form field's are listed, in view, the first focused, and the references open from there; from the editor the same", async () => {
    await open({ ...HOST, validate_report: { ok: true, value: { ready: false, issues: [REFERENCE, HEART_RATE] } } }, "served", 1280);
    await checkFromIdentity("Obstétrico 2º/3º trim.", "Feto único, cefálico.");
    await listedAndFocused();
    expect(await page.getByRole("textbox", { name: "Nome" }).isVisible()).toBe(true);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-identity-notices.png` });

    await notices().first().getByRole("button", { name: "Abrir referências" }).click();
    const dialog = page.getByRole("dialog", { name: "Referências" });
    await dialog.waitFor();
    await expect.poll(focusedId).toBe("reference-efw");
    await dialog.getByRole("button", { name: "Concluir" }).click();
    await dialog.waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Voltar" }).click();
    await editor().waitFor();
    // The press puts the focus on the button; only the check takes it to the notice.
    await page.getByRole("button", { name: "Avançar" }).click();
    await listedAndFocused();
    expect(await editor().isVisible()).toBe(true);
  });

  it("in the editor, one on the conclusion takes the focus to the document's errors, out of the identity step", async () => {
    await open({ ...HOST, validate_report: { ok: true, value: { ready: false, issues: [error("conclusion_override", "Revise a conclusão.")] } } });
    await checkFromIdentity("Abdome total", "Fígado: normal.");
    await expect.poll(focusedId).toBe("conclusion-errors");
    expect(await page.locator("#conclusion-errors").innerText()).toBe("Revise a conclusão.");
    expect(await editor().isVisible()).toBe(true);
  });

  it("a structured rectification lists one on the identity it only sums up, and focuses it", async () => {
    const REVISED = "5e4d3c2b-1a0f-4e9d-8c7b-6a5f4e3d2c1b";
    await open({
      ...HOST,
      get_report_history: { ok: true, value: { reports: [historyEntryFixture({ id: REVISED, report_kind: "abdome_total" })] } },
      get_report_revision: {
        ok: true,
        value: { report_id: REVISED, report_kind: "abdome_total", patient: PATIENT, context: { report_kind: "abdome_total", technical: {} }, extracted: {}, conclusion_override: null, clinic: null },
      },
      validate_report: { ok: true, value: { ready: false, issues: [error("patient_birthdate_iso_extracted", "Confira a data de nascimento da paciente.")] } },
    });
    await openShell(page, pages.origin());
    await openMenuEntry(page, "Histórico");
    await page.getByRole("button", { name: "Retificar laudo" }).click();
    await page.getByRole("region", { name: "Paciente selecionada" }).waitFor();
    await page.locator("#rectification-kind").selectOption("correcao");
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await expect.poll(focusedId).toBe("review-unplaced-notice");
    expect(await page.locator("#review-unplaced-notice").innerText()).toBe("Confira a data de nascimento da paciente.");
    expect(await page.locator("#patient-birthdate-iso-extracted").count()).toBe(0);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-rectification-notice.png` });
  });
});

describe("a reference choice whose save fails", () => {
  const MESSAGE = "Não foi possível salvar a preferência agora.";
  const REFUSING: HostScript = {
    ...HOST,
    update_reference_preferences: { ok: false, error: { code: "network_error", message: MESSAGE } },
  };
  const dialog = () => page.getByRole("dialog", { name: "Referências" });

  /** Another biometry in the open dialog: its failure is read there, in view, and stays on the screen once the dialog is done. */
  async function refusedWhileOpen(shot: string): Promise<void> {
    await dialog().waitFor();
    await dialog().locator("#reference-biometry").selectOption("equipment_hadlock1984");
    const said = dialog().locator("[data-reference-failure]");
    await expect.poll(() => said.innerText()).toBe(MESSAGE);
    expect(await said.getAttribute("role")).toBe("alert");
    expect(
      await said.evaluate((element) => {
        const box = element.getBoundingClientRect();
        const frame = element.closest("[role=dialog]")!.getBoundingClientRect();
        return box.height > 0 && box.top >= Math.max(frame.top, 0) && box.bottom <= Math.min(frame.bottom, window.innerHeight);
      }),
    ).toBe(true);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/${shot}` });
    await dialog().getByRole("button", { name: "Concluir" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(await page.locator("[data-screen-notice]").innerText()).toBe(MESSAGE);
  }

  it("in the editor, opened from a notice", async () => {
    const REFERENCE = { ...ISSUE, field: "references.efw", message: "Confira a referência do peso fetal.", target: { route: "review", field_keys: ["references.efw"] } };
    await open({ ...REFUSING, validate_report: { ok: true, value: { ready: false, issues: [REFERENCE] } } });
    await checkFromIdentity("Obstétrico 2º/3º trim.", "Feto único, cefálico.");
    await page.getByRole("button", { name: "Abrir referências" }).click();
    await refusedWhileOpen("review-reference-failure-editor.png");
  });

  it("in the structured form, opened from the action bar", async () => {
    const REVISED = "5e4d3c2b-1a0f-4e9d-8c7b-6a5f4e3d2c1b";
    const kind = "obstetrico2_tri";
    await open({
      ...REFUSING,
      get_report_history: { ok: true, value: { reports: [historyEntryFixture({ id: REVISED, report_kind: kind })] } },
      get_report_revision: {
        ok: true,
        value: { report_id: REVISED, report_kind: kind, patient: PATIENT, context: { report_kind: kind, technical: {} }, extracted: {}, conclusion_override: null, clinic: null },
      },
    });
    await openShell(page, pages.origin());
    await openMenuEntry(page, "Histórico");
    await page.getByRole("button", { name: "Retificar laudo" }).click();
    await page.locator("[data-review-form]").waitFor();
    await page.getByRole("button", { name: "Referências" }).click();
    await refusedWhileOpen("review-reference-failure-form.png");
  });
});
