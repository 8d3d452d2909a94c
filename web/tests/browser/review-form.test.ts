// The structured review form over real reports of the embedded schema: the
// gestational age, biometry with its inline results, references, the
// pickers, the left and right breasts, the thyroid, fields appearing as values
// change, and the focus on the first field an issue names. Every report of
// the schema renders its form without an error.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { hostCalls, setReply, type HostScript } from "./fake-host";
import { useHarness } from "./harness";
import { EMBEDDED_SCHEMA } from "./signed-in";
import { profileFixture } from "../../src/lib/testing/fixtures";

const harness = useHarness("sources");
const SHOTS = process.env.SORMAVINE_SCREENSHOTS;
const READY = { context: {}, fmf: null, calculation_status: { code: "ready" } };

const EQUIPMENT = [
  { id: "3f9c1a2b-4d5e-4f60-8a7b-9c0d1e2f3a4b", manufacturer: "M", model: "A", serial_number: null, asset_tag: null, anvisa_registration: null, archived: false, display_name: "Voluson E8" },
  { id: "4a0d2b3c-5e6f-4a71-9b8c-0d1e2f3a4b5c", manufacturer: "M", model: "B", serial_number: null, asset_tag: null, anvisa_registration: null, archived: true, display_name: "Logiq antigo" },
];

function script(over: HostScript = {}): HostScript {
  return {
    get_me: { ok: true, value: { ...profileFixture(), equipment: EQUIPMENT, reference_preferences: {} } },
    recalculate_report: { ok: true, value: READY },
    validate_report: { ok: true, value: { ready: true, issues: [] } },
    ...over,
  };
}

const issue = (message: string, keys: string[], severity = "error") => ({
  severity,
  field: keys[0],
  message,
  source_id: "s",
  obligation_level: "required",
  applicability: "always",
  policy: "block",
  target: { route: "review", field_keys: keys },
});

let page: Page;
afterEach(async () => {
  expect(await harness.problems()).toEqual([]);
});

async function open(kind: string, values: Record<string, unknown> = {}, over: HostScript = {}): Promise<void> {
  page = await harness.open(script(over), formPath(kind, values));
  await page.locator("[data-review-form]").waitFor();
  // The sources are compiled by now.
  page.setDefaultTimeout(8_000);
}

const formPath = (kind: string, values: Record<string, unknown> = {}) =>
  `/tests/browser/mount/review-form.html?kind=${kind}&values=${encodeURIComponent(JSON.stringify(values))}`;
const focusedId = () => page.evaluate(() => document.activeElement?.id ?? "");
const lastRecalculation = async () => {
  const calls = (await hostCalls(page)).filter((call) => call.cmd === "recalculate_report");
  return calls.at(-1)?.args.input as { context: Record<string, unknown>; extracted: Record<string, unknown> } | undefined;
};
const field = (key: string) => page.locator(`[id="${key}"]`);

describe("an obstetric report", () => {
  it("takes the gestational age, biometry with its inline results, and references", async () => {
    await open("obstetrico2_tri");
    const weeks = page.getByRole("textbox", { name: "Semanas" });
    await weeks.fill("3");
    await expect.poll(() => page.locator("#gestational-age-errors").textContent()).toBe("Informe um valor entre 4 e 45.");
    expect(await weeks.getAttribute("aria-invalid")).toBe("true");
    await weeks.fill("24");
    await page.getByRole("textbox", { name: "Dias" }).fill("3");
    await expect.poll(() => page.locator("#gestational-age-errors").count()).toBe(0);

    await setReply(page, "recalculate_report", {
      ok: true,
      value: { ...READY, fmf: { bpd: { percentile_label: "p50", classification: "Adequado para a idade gestacional" } } },
    });
    await field("bpd").fill("60,5");
    await expect.poll(async () => (await lastRecalculation())?.extracted).toMatchObject({ ga_weeks_extracted: 24, ga_days_extracted: 3, bpd: 60.5 });
    const results = page.locator('[data-inline-results="Resultados de bpd"]');
    await expect.poll(() => results.textContent()).toContain("p50");
    expect(await results.textContent()).toContain("Adequado para a idade gestacional");
    await field("bpd").blur();
    expect(await field("bpd").inputValue()).toBe("60,50");

    // The amniotic pocket is typed in centimetres and kept in millimetres.
    await field("mbv_mm").fill("5,255");
    await expect.poll(() => page.locator("#mbv_mm-errors").textContent()).toBe("Use no máximo 2 casas decimais.");
    await field("mbv_mm").fill("5,25");
    await expect.poll(async () => (await lastRecalculation())?.extracted.mbv_mm).toBe(52.5);

    await page.getByRole("button", { name: "Referências" }).click();
    const dialog = page.getByRole("dialog", { name: "Referências" });
    await dialog.waitFor();
    expect(await dialog.locator("#reference-biometry").inputValue()).toBe("who2017");
    await dialog.locator("#reference-biometry").selectOption("equipment_hadlock1984");
    await expect.poll(() => page.evaluate(() => (window as unknown as { __references: unknown }).__references)).toEqual([["biometry", "equipment_hadlock1984"]]);
    await expect.poll(async () => (await lastRecalculation())?.context.references).toMatchObject({ biometry: "equipment_hadlock1984" });
    await dialog.getByRole("button", { name: "Concluir" }).click();
    await dialog.waitFor({ state: "hidden" });
    if (SHOTS) {
      await page.setViewportSize({ width: 1280, height: 2000 });
      await page.locator("#main-content").evaluate((main) => main.scrollTo(0, 0));
      await page.screenshot({ path: `${SHOTS}/review-form-obstetric.png` });
    }
  });

  it("shows and hides fields as the dating source changes, and announces the new ones", async () => {
    await open("obstetrico2_tri");
    await field("ga_weeks_extracted").waitFor();
    await field("dating_source").selectOption("previous_ultrasound");
    await field("ga_weeks_extracted").waitFor({ state: "detached" });
    await field("dating_ultrasound_date_iso").waitFor();
    await expect.poll(() => page.locator("[data-new-fields]").textContent()).toMatch(/^Novos campos disponíveis: .*Data da ultrassonografia de datação.*\.$/);
    await field("dating_source").selectOption("informed");
    await field("ga_weeks_extracted").waitFor();
    expect(await field("dating_ultrasound_date_iso").count()).toBe(0);
  });

  it("the check puts the focus on the first field an issue names, revealing it", async () => {
    await open("obstetrico2_tri", {}, {
      validate_report: { ok: true, value: { ready: false, issues: [issue("Informe o motivo.", ["bpd_unavailable_reason"]), issue("Informe a CC.", ["hc"])] } },
    });
    expect(await field("bpd_unavailable_reason").count()).toBe(0);
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await expect.poll(focusedId).toBe("bpd_unavailable_reason");
    expect(await page.locator("#bpd_unavailable_reason-errors").textContent()).toBe("Informe o motivo.");
    expect(await field("bpd_unavailable_reason").getAttribute("aria-describedby")).toBe("bpd_unavailable_reason-errors");
    expect(await page.locator("#hc-errors").textContent()).toBe("Informe a CC.");
  });

  it("adds a field through the picker, removes it with its value; inserts a pathology into the conclusion", async () => {
    await open("obstetrico2_tri");
    await page.getByRole("button", { name: "Informação" }).click();
    const picker = page.getByRole("dialog", { name: "Adicionar informação" });
    await picker.locator("#add-information-search").fill("CIRCUNFERENCIA CEFALICA");
    const choice = picker.getByRole("button", { name: /Motivo para circunferência cefálica não obtida/ });
    await choice.waitFor();
    expect(await picker.getByRole("button").count()).toBe(2); // the choice and "Cancelar"
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-form-picker.png` });
    await picker.locator("#add-information-search").fill("xyzw");
    await picker.getByText("Nenhuma informação encontrada.").waitFor();
    await picker.locator("#add-information-search").fill("cefálica");
    await choice.click();
    await picker.waitFor({ state: "hidden" });
    await expect.poll(focusedId).toBe("hc_unavailable_reason");
    await field("hc_unavailable_reason").selectOption("fetal_position");
    await expect.poll(async () => (await lastRecalculation())?.extracted.hc_unavailable_reason).toBe("fetal_position");
    await page.getByRole("button", { name: "Remover Motivo para circunferência cefálica não obtida" }).click();
    await field("hc_unavailable_reason").waitFor({ state: "detached" });
    await expect.poll(async () => (await lastRecalculation())?.extracted).not.toHaveProperty("hc_unavailable_reason");

    await page.getByRole("button", { name: "Patologias" }).click();
    const pathologies = page.getByRole("dialog", { name: "Patologias" });
    await pathologies.locator("#pathology-search").fill("LABIO LEPORINO");
    const template = pathologies.getByRole("button", { name: "Fenda labial" });
    await template.waitFor();
    expect(await pathologies.locator("section button").count()).toBe(1);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-form-pathologies.png` });
    await template.click();
    await pathologies.waitFor({ state: "hidden" });
    await expect.poll(() => page.locator("#technical-conclusion").inputValue()).toMatch(/^Descontinuidade do lábio superior/);
  });

  it("the technique: other indication, routes, equipment kept when archived", async () => {
    await open("obstetrico2_tri");
    await page.locator("#technical-indication").selectOption("other");
    await page.locator("#technical-indication-other").fill("Dor pélvica");
    await page.locator("#technical-indication").selectOption("follow_up");
    await page.locator("#technical-indication-other").waitFor({ state: "detached" });

    const route = page.locator("#technical-route");
    expect(await route.getAttribute("aria-label")).toBe("Via: Transabdominal");
    await route.click();
    await page.getByRole("menuitemcheckbox", { name: "Transvaginal" }).click();
    await expect.poll(() => route.getAttribute("aria-label")).toBe("Via: Transabdominal, Transvaginal");
    await route.click();
    await page.getByRole("menuitemcheckbox", { name: "Transabdominal" }).click();
    await expect.poll(() => route.getAttribute("aria-label")).toBe("Via: Transvaginal");

    const equipment = page.locator("#technical-equipment");
    expect(await equipment.locator("option").allTextContents()).toEqual(["Sem equipamento informado", "Voluson E8"]);
    await equipment.selectOption("Voluson E8");
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    const summary = page.locator("section[aria-labelledby=technique-summary-title]");
    await summary.waitFor();
    expect(await summary.locator("dd").allTextContents()).toEqual(["Acompanhamento evolutivo", "Transvaginal", "Convexo", "Voluson E8"]);
    const validated = (await hostCalls(page)).filter((call) => call.cmd === "validate_report").at(-1)?.args.input as { context: Record<string, unknown> };
    // Choosing another indication took the other-indication text out of the draft.
    expect(validated.context.technical).toEqual({ indication: "follow_up", route: ["transvaginal"], transducer: ["convexo"], equipment_id: EQUIPMENT[0].id });
  });
});

describe("other reports", () => {
  it("breasts: each side's findings appear with its own status", async () => {
    await open("mamas");
    expect(await field("mama_d_achados").count()).toBe(0);
    // A clinical default with a value offers no empty choice.
    expect(await field("mama_d_status").locator("option").first().textContent()).toBe("Normal");
    await field("mama_d_status").selectOption("altered");
    await field("mama_d_achados").waitFor();
    expect(await field("mama_e_achados").count()).toBe(0);
    await field("mama_e_lesoes_status").selectOption("present");
    await field("mama_e_achados").fill("Nódulo oval.");
    await expect.poll(async () => (await lastRecalculation())?.extracted).toMatchObject({ mama_d_status: "altered", mama_e_lesoes_status: "present", mama_e_achados: "Nódulo oval." });
    expect(await field("mama_e_achados").evaluate((el) => el.tagName)).toBe("TEXTAREA");
  });

  it("thyroid: millimetres with two decimals, nodules' findings on demand", async () => {
    await open("tireoide", { tireoide_lobo_d_longitudinal_mm: 45 });
    expect(await field("tireoide_lobo_d_longitudinal_mm").inputValue()).toBe("45,00");
    const lobe = field("tireoide_lobo_e_longitudinal_mm");
    await lobe.fill("45,123");
    await expect.poll(() => page.locator("#tireoide_lobo_e_longitudinal_mm-errors").textContent()).toBe("Use no máximo 2 casas decimais.");
    await lobe.blur();
    expect([await lobe.inputValue(), await page.locator("#tireoide_lobo_e_longitudinal_mm-errors").count()]).toEqual(["", 0]);
    await lobe.fill("-");
    await expect.poll(() => page.locator("#tireoide_lobo_e_longitudinal_mm-errors").textContent()).toBe("Complete o valor numérico.");
    await lobe.fill("38,4");
    await lobe.blur();
    expect(await lobe.inputValue()).toBe("38,40");
    await field("tireoide_nodulos_status").selectOption("present");
    await field("tireoide_nodulos_achados").waitFor();
    await expect.poll(async () => (await lastRecalculation())?.extracted).toMatchObject({ tireoide_lobo_e_longitudinal_mm: 38.4, tireoide_nodulos_status: "present" });
  });
});

describe("every report of the schema", () => {
  it("renders its form without an error", async () => {
    await open("obstetrico2_tri");
    for (const report of EMBEDDED_SCHEMA.reports as { report_kind: string }[]) {
      await page.goto(harness.origin() + formPath(report.report_kind));
      await page.locator("[data-review-form]").waitFor();
      const headings = await page.locator("[data-review-form] h3").allTextContents();
      expect(headings.length, report.report_kind).toBeGreaterThan(0);
      expect(await harness.problems(), report.report_kind).toEqual([]);
    }
  });
});
