// The conclusion panel alone in structured mode: dictation appends the
// confirmed speech to the conclusion, and failures open the interruption
// dialog with the speech heard so far.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { DICTATION_HOST, startSession, transcript } from "./dictation-channel";
import { releaseReplies, setReply } from "./fake-host";
import { useHarness } from "./harness";

const harness = useHarness("sources");
const SHOTS = process.env.SORMAVINE_SCREENSHOT_DIR;

async function openPanel(text: string): Promise<Page> {
  const page = await harness.open(DICTATION_HOST, `/tests/browser/mount/conclusion.html?text=${encodeURIComponent(text)}`);
  await page.getByPlaceholder("Opcional").waitFor();
  return page;
}

const seen = (page: Page) => page.evaluate(() => (window as unknown as { __panel: { changes: string[]; activity: boolean[] } }).__panel);

describe("dictating the conclusion", () => {
  it("appends only the confirmed speech when the service is done", async () => {
    const page = await openPanel("Exame normal.");
    const area = page.getByRole("textbox", { name: "Conclusão" });
    expect(await page.getByRole("button", { name: "Gerar conclusão" }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Desfazer última alteração" }).count()).toBe(0);

    const session = await startSession(page, () => page.getByRole("button", { name: "Ditar conclusão" }).click());
    expect(session.builder).toBeNull();
    await session.emit({ type: "ready" }, transcript("Fígado", "homo"), transcript("Fígado homogêneo.", "Vesícula"));
    const dialog = page.getByRole("dialog", { name: "Captura de voz" });
    await expect.poll(() => dialog.locator("[data-captured-speech]").textContent()).toBe("Fígado homogêneo. Vesícula");
    expect(await area.isDisabled()).toBe(true);
    // The dialog stays whatever the physician presses outside it.
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    expect(await dialog.isVisible()).toBe(true);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/conclusion-dictation.png` });

    await session.emit({ type: "done" });
    await releaseReplies(page, "start_dictation");
    await dialog.waitFor({ state: "detached" });
    expect(await area.inputValue()).toBe("Exame normal. Fígado homogêneo.");
    expect(await seen(page)).toEqual({ changes: ["Exame normal. Fígado homogêneo."], activity: [true, false] });
    expect(await harness.problems()).toEqual([]);
  });

  it("shows the service's error with the captured speech, which can be copied", async () => {
    const page = await openPanel("");
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    const session = await startSession(page, () => page.getByRole("button", { name: "Ditar conclusão" }).click());
    await session.emit({ type: "ready" }, transcript("Baço de dimensões", "normais"), { type: "error", message: "Limite de uso de voz atingido." });
    const dialog = page.getByRole("dialog", { name: "Ditado interrompido" });
    await dialog.getByText("Limite de uso de voz atingido.").waitFor();
    expect(await dialog.getByText("Fala capturada:").textContent()).toBe("Fala capturada:\nBaço de dimensões normais");
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/conclusion-interrupted.png` });
    await dialog.getByRole("button", { name: "Copiar fala" }).click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("Baço de dimensões normais");
    await releaseReplies(page, "start_dictation");
    await dialog.getByRole("button", { name: "OK" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.getByRole("textbox", { name: "Conclusão" }).inputValue()).toBe("");
    expect((await seen(page)).activity).toEqual([true, false]);
    expect(await harness.problems()).toEqual([]);
  });

  it("a start refused because the last session is still closing shows the interruption text, not the refusal", async () => {
    const page = await openPanel("");
    await setReply(page, "start_dictation", { ok: false, error: { code: "dictation_active", message: "Encerre o ditado aberto." } });
    await startSession(page, () => page.getByRole("button", { name: "Ditar conclusão" }).click());
    await releaseReplies(page, "start_dictation");
    const dialog = page.getByRole("dialog", { name: "Ditado interrompido" });
    await dialog.getByText("O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar.").waitFor();
    expect(await dialog.getByText("Encerre o ditado aberto.").count()).toBe(0);
    expect(await dialog.getByRole("button", { name: "Copiar fala" }).count()).toBe(0);
    expect(await harness.problems()).toEqual([]);
  });
});
