// The status panel alone, in the states a screen shows when its data could not
// come or came empty.
import { describe, expect, it } from "vitest";
import { useHarness } from "./harness";

const harness = useHarness("sources");
const SHOTS = process.env.SORMAVINE_SCREENSHOT_DIR;

describe("the status panel", () => {
  it.each([
    ["offline with a retry", "status=offline&retry", ["Sem conexão", "Sem conexão com o servidor.", "Tentar novamente"]],
    ["offline without a retry", "status=offline", ["Sem conexão", "Sem conexão com o servidor."]],
    ["offline with the screen's text", "status=offline&message=Sem+conexão+com+o+serviço.", ["Sem conexão", "Sem conexão com o serviço."]],
    ["empty, whatever the retry", "status=empty&retry", ["Nenhum item encontrado."]],
    ["empty with the screen's text", "status=empty&empty=Nenhum+paciente+cadastrado.", ["Nenhum paciente cadastrado."]],
  ])("%s", async (name, query, lines) => {
    const page = await harness.open({}, `/tests/browser/mount/status-panel.html?${query}`);
    const panel = page.locator("[data-slot=status-panel]");
    await panel.waitFor();
    const shown = (await panel.innerText()).split("\n").map((line) => line.trim()).filter(Boolean);
    expect(shown).toEqual(lines);
    expect(await panel.getAttribute("role")).toBe(query.startsWith("status=offline") ? "alert" : null);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/status-panel-${name.replaceAll(/\W+/g, "-")}.png` });

    const retry = page.getByRole("button", { name: "Tentar novamente" });
    expect(await retry.count()).toBe(lines.includes("Tentar novamente") ? 1 : 0);
    if (lines.includes("Tentar novamente")) {
      await retry.click();
      expect(await page.evaluate(() => (window as unknown as { __retries: number }).__retries)).toBe(1);
    }
    expect(await harness.problems()).toEqual([]);
  });
});
