import { describe, expect, it, vi } from "vitest";
import { LOAD_ERRORS, PdfViewerState, SAVED_NOTICE, type PdfOrigin } from "./viewer.svelte";
import { deferred, settle } from "../testing/deferred";
import { fakeRenderer } from "../testing/fake-pdf";

const PDF = {
  handle: "2e7d1c0b-9a8f-4e6d-b5c4-3a2b1c0d9e8f",
  url: "sormavine-pdf://localhost/2e7d1c0b-9a8f-4e6d-b5c4-3a2b1c0d9e8f",
  reportId: "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d",
  fileName: "laudo-7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d.pdf",
  chargedCents: 990,
  balanceCents: 10_000,
};

function viewer(pages: number | Error, origin: PdfOrigin = "emission", save = vi.fn(async () => true)) {
  const renderer = fakeRenderer(() => pages);
  const discard = vi.fn(async () => undefined);
  const state = new PdfViewerState(PDF, origin, { discard, save }, renderer.open);
  return { state, renderer, discard, save };
}

describe("the PDF viewer", () => {
  it("opens the handle's address and fetches every page, however many", async () => {
    const { state, renderer } = viewer(12);
    expect([state.loading, state.canSave]).toEqual([true, false]);
    await state.start();
    expect(renderer.opened).toEqual([{ url: PDF.url }]);
    expect(state.pages.map((p) => p.number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect([state.loading, state.loadError, state.canSave]).toEqual([false, "", true]);
  });

  it.each([
    ["emission", "O PDF não pôde ser aberto. Não gere novamente: recupere a cópia já emitida no Histórico."],
    ["copy", "Não foi possível abrir esta cópia agora. Tente novamente; o laudo continua guardado e a reentrega não gera cobrança."],
  ] as const)("a PDF that cannot be read shows the load error of its origin (%s) and cannot be saved", async (origin, text) => {
    const { state } = viewer(new Error("Invalid PDF structure"), origin);
    await state.start();
    expect([state.loadError, LOAD_ERRORS[origin], state.canSave, state.pages]).toEqual([text, text, false, []]);
  });

  it("saves any number of copies; a cancelled dialog shows nothing and a failure shows its message", async () => {
    const save = vi.fn<(handle: string) => Promise<boolean>>();
    const { state } = viewer(1, "copy", save);
    await state.start();
    save.mockResolvedValueOnce(true);
    await state.save();
    expect([state.saved, state.saveError, SAVED_NOTICE]).toEqual([true, "", "Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência."]);
    save.mockResolvedValueOnce(false);
    await state.save();
    expect([state.saved, state.saveError]).toEqual([false, ""]);
    const pending = deferred<boolean>();
    save.mockReturnValueOnce(pending.promise);
    const saving = state.save();
    expect([state.saving, state.canSave]).toEqual([true, false]);
    pending.reject({ code: "save_failed", message: "Não foi possível salvar o PDF." });
    await saving;
    expect([state.saving, state.saved, state.saveError]).toEqual([false, false, "Não foi possível salvar o PDF."]);
    expect(save.mock.calls).toEqual([[PDF.handle], [PDF.handle], [PDF.handle]]);
  });

  it("releases the native copy once on \"Concluir\", before finishing, even after a load error", async () => {
    const { state, discard } = viewer(new Error("gone"));
    await state.start();
    const order: string[] = [];
    discard.mockImplementationOnce(async () => void order.push("discard"));
    await state.finish(() => order.push("finish"));
    state.dispose();
    expect(order).toEqual(["discard", "finish"]);
    expect(discard.mock.calls).toEqual([[PDF.handle]]);
  });

  it("finishes once however often \"Concluir\" is pressed, and not under an open save dialog", async () => {
    const dialog = deferred<boolean>();
    const { state, discard, save } = viewer(1, "emission", vi.fn(() => dialog.promise));
    await state.start();
    const onfinish = vi.fn();
    const saving = state.save();
    expect(state.canFinish).toBe(false);
    await state.finish(onfinish);
    expect([onfinish.mock.calls.length, discard.mock.calls.length]).toEqual([0, 0]);
    dialog.resolve(true);
    await saving;
    const first = state.finish(onfinish);
    expect([state.canFinish, state.canSave]).toEqual([false, false]);
    await Promise.all([first, state.finish(onfinish), state.save()]);
    expect([onfinish.mock.calls.length, discard.mock.calls.length, save.mock.calls.length]).toEqual([1, 1, 1]);
  });

  it("ignores a failing release", async () => {
    const { state, discard } = viewer(1);
    discard.mockRejectedValueOnce({ code: "pdf_store_unavailable", message: "x" });
    const onfinish = vi.fn();
    await state.finish(onfinish);
    expect(onfinish).toHaveBeenCalledOnce();
  });

  it.each([
    ["before the renderer arrived", true],
    ["while the document is read", false],
  ])("removed %s: stops the load, releases the document and the native copy", async (_, holdRenderer) => {
    const { state, renderer, discard } = viewer(3);
    const release = holdRenderer ? renderer.hold() : () => {};
    const started = state.start();
    state.dispose();
    release();
    await started;
    await settle();
    expect(renderer.destroyed).toEqual([{ url: PDF.url }]);
    expect(discard.mock.calls).toEqual([[PDF.handle]]);
    expect([state.pages, state.loadError]).toEqual([[], ""]);
  });
});
