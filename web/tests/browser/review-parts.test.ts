// The parts around the review's form, mounted with the review screen alone:
// the clinic step, the patient's identity inputs and warnings, the notices with
// their buttons and the incompatible data, and the scan button with its dialog.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { holdReplies, hostCalls, releaseReplies, setReply, type HostScript } from "./fake-host";
import { useHarness } from "./harness";
import { ISSUE, profileFixture } from "../../src/lib/testing/fixtures";

const harness = useHarness("sources");
const SHOTS = process.env.SORMAVINE_SCREENSHOT_DIR;

const PATIENT = {
  id: "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f",
  full_name: "Ana Beatriz Souza Lima",
  cpf: "52998224725",
  birthdate: "1990-01-02",
  created_at: "2026-01-01T00:00:00Z",
  updated_at: "2026-01-01T00:00:00Z",
};
const FILE = {
  id: "7f3e2d1c-0b9a-4876-9543-210fedcba987",
  fileName: "planilha.png",
  outputBytes: 150_000,
  kind: "image",
  width: 800,
  height: 600,
  pageCount: null,
  // A 1×1 JPEG is not needed: the screen never shows the preview.
  previewDataUrl: "data:image/jpeg;base64,/9j/2wBDAAEBAQ==",
};
const READING = {
  context: {},
  extracted: {
    hepatometria_d_mm: 142,
    patient_name_extracted: "Joana D'Arc Lima",
    ccn_status: "presente",
    bolsa_lista: [12, "mm", { lado: "D" }],
  },
  extraction_proof: "proof-1",
  fmf: null,
  calculation_status: { code: "ready" },
};

function script(over: HostScript = {}): HostScript {
  const clinic = profileFixture().clinic;
  return {
    get_me: { ok: true, value: { ...profileFixture(), clinics: [clinic, { ...clinic, id: "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", label: "Filial", name: "Centro de Imagem Vila Mariana" }] } },
    recalculate_report: { ok: true, value: { context: {}, fmf: null, calculation_status: { code: "ready" } } },
    validate_report: { ok: true, value: { ready: true, issues: [] } },
    pick_worksheet_files: { ok: true, value: [FILE] },
    process_worksheet: { ok: true, value: READING },
    discard_worksheet_file: { ok: true, value: null },
    ...over,
  };
}

/** The values the last recalculation was asked with. */
async function lastRecalculated(page: Page): Promise<Record<string, unknown> | undefined> {
  const calls = (await hostCalls(page)).filter((call) => call.cmd === "recalculate_report");
  return (calls.at(-1)?.args.input as { extracted: Record<string, unknown> } | undefined)?.extracted;
}

type Recorded = { navigated: string[]; back: number; attachments: unknown[][] };
const recorded = (page: Page) => page.evaluate(() => (window as unknown as { __review: Recorded }).__review);

async function openReview(host: HostScript, query: Record<string, string>): Promise<Page> {
  const page = await harness.open(host, `/tests/browser/mount/review.html?${new URLSearchParams(query)}`);
  await page.getByRole("button", { name: "Voltar" }).waitFor();
  page.setDefaultTimeout(10_000);
  return page;
}

afterEach(async () => expect(await harness.problems()).toEqual([]));

describe("the clinic step", () => {
  it("lists the clinics by name and, once one is chosen, opens the editor for good", async () => {
    const page = await openReview(script(), { mode: "editor" });
    await page.getByRole("heading", { name: "Clínica" }).waitFor();
    const choices = page.locator("[data-screen-section] li button");
    expect(await choices.allInnerTexts()).toEqual(["Clínica Imagem", "Centro de Imagem Vila Mariana"]);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-clinic-step.png` });
    await page.getByRole("button", { name: "Centro de Imagem Vila Mariana" }).click();
    await page.getByRole("textbox", { name: "Laudo" }).waitFor();
    expect(await page.getByRole("heading", { name: "Clínica" }).count()).toBe(0);
    await page.getByText("Centro de Imagem Vila Mariana").waitFor();
  });

  it("without any clinic offers only the way to set one up", async () => {
    const page = await openReview(script({ get_me: { ok: true, value: { ...profileFixture(), clinics: [] } } }), { mode: "editor" });
    await page.getByRole("button", { name: "Configurar clínica" }).click();
    expect((await recorded(page)).navigated).toEqual(["clinic"]);
    expect(await page.locator("main button, [data-screen-section] button").allInnerTexts()).toEqual(["Configurar clínica"]);
    expect(await page.getByRole("textbox", { name: "Laudo" }).count()).toBe(0);
  });
});

describe("the patient's identity", () => {
  it("masks what is typed, says what is wrong, and sends the resolved identity", async () => {
    const page = await openReview(script({ resolve_review_patient: { ok: true, value: { patient: PATIENT, extraction_proof: null } } }), { mode: "structured" });
    const birth = page.getByRole("textbox", { name: "Nascimento" });
    const cpf = page.getByRole("textbox", { name: "CPF opcional" });
    const alerts = (id: string) => page.locator(`#${id} ~ [role=alert]`).allInnerTexts();

    await birth.fill("31022020");
    expect(await birth.inputValue()).toBe("31/02/2020");
    expect(await alerts("patient-birthdate-iso-extracted")).toEqual(["Informe uma data de nascimento válida."]);
    await birth.fill("3102");
    expect(await birth.inputValue()).toBe("31/02");
    expect(await alerts("patient-birthdate-iso-extracted")).toEqual(["Complete a data de nascimento."]);
    await birth.fill("02011990");
    expect(await alerts("patient-birthdate-iso-extracted")).toEqual([]);

    await cpf.fill("11111111111");
    expect(await cpf.inputValue()).toBe("111.111.111-11");
    expect(await alerts("patient-cpf-extracted")).toEqual(["CPF inválido."]);
    await cpf.fill("5299822472");
    expect(await alerts("patient-cpf-extracted")).toEqual(["Complete os 11 dígitos do CPF."]);
    await cpf.fill("");
    expect(await alerts("patient-cpf-extracted")).toEqual([]);
    await cpf.fill("52998224725");

    await page.getByRole("button", { name: "Conferir laudo" }).click();
    expect(await alerts("patient-name-extracted")).toEqual(["Informe o nome da paciente."]);
    await page.getByRole("textbox", { name: "Nome" }).fill("Ana Beatriz Souza Lima");
    // The edits are recalculated once the typing pauses; the check waits for that.
    await expect.poll(async () => lastRecalculated(page)).toMatchObject({ patient_name_extracted: "Ana Beatriz Souza Lima" });
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await page.getByRole("heading", { name: "Dados prontos para emissão" }).waitFor();
    const resolve = (await hostCalls(page)).filter((call) => call.cmd === "resolve_review_patient");
    expect(resolve).toHaveLength(1);
    expect(resolve[0].args.input).toMatchObject({ fullName: "Ana Beatriz Souza Lima", birthdateIso: "1990-01-02", cpf: "52998224725", reportKind: "abdome_superior" });
  });

  it.each([
    ["with a CPF and an age", PATIENT, /^Ana Beatriz Souza\n+02\/01\/1990 · \d+ anos e \d+ (mês|meses) · CPF 529\.982\.247-25$/],
    ["born after the exam, without a CPF", { ...PATIENT, full_name: "  Maria  Clara ", cpf: null, birthdate: "2099-05-01" }, /^Maria Clara\n+01\/05\/2099 · idade não disponível$/],
  ])("a chosen patient is summed up: %s", async (_, patient, text) => {
    const page = await openReview(script(), { mode: "structured", patient: JSON.stringify(patient) });
    expect(await page.getByRole("region", { name: "Paciente selecionada" }).innerText()).toMatch(text);
    expect(await page.getByRole("textbox", { name: "Nome" }).count()).toBe(0);
  });

  it("a reading that names someone else warns with the name in typographic quotes; incompatible data is listed", async () => {
    const page = await openReview(script(), { mode: "structured", patient: JSON.stringify(PATIENT) });
    await page.getByRole("button", { name: "Adicionar imagens/arquivos" }).click();
    const dialog = page.getByRole("dialog", { name: "Reler medidas do exame" });
    await dialog.getByText("Todos os anexos foram relidos; confira os valores atualizados.").waitFor();
    await dialog.getByText("1 de 5 anexos · 147 KB de 12 MB").waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-scan-dialog.png` });
    await dialog.getByRole("button", { name: "Concluir" }).click();

    await page.getByText("A planilha parece trazer o nome “Joana D'Arc Lima”, diferente da paciente selecionada.").waitFor();
    await page.getByText("A leitura encontrou 2 dado(s) incompatível(is) com esta modalidade. Eles não entram no cálculo nem no PDF.").waitFor();
    // The value the kind uses is recalculated; the others stay out of the draft.
    await expect.poll(async () => lastRecalculated(page)).toMatchObject({ hepatometria_d_mm: 142, patient_name_extracted: PATIENT.full_name });
    expect(JSON.stringify((await hostCalls(page)).at(-1))).not.toContain("ccn_status");
    expect((await recorded(page)).attachments).toEqual([[FILE]]);
    const process = (await hostCalls(page)).find((call) => call.cmd === "process_worksheet");
    expect(process?.args.ids).toEqual([FILE.id]);

    await page.getByRole("button", { name: "Ver dados incompatíveis" }).click();
    const incompatible = page.getByRole("dialog", { name: "Dados incompatíveis com a modalidade" });
    expect(await incompatible.locator("li").allInnerTexts()).toEqual(["bolsa_lista\n12 · mm · {\"lado\":\"D\"}", "Embrião\npresente"]);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-incompatible.png` });
    await incompatible.getByRole("button", { name: "Voltar e escolher outro exame" }).click();
    expect((await recorded(page)).back).toBe(1);
  });
});

describe("errors the check finds", () => {
  const named = (keys: string[], message: string) => ({ ...ISSUE, message, target: { route: "review", field_keys: keys } });

  it("two saying the same of one identity input show it once, and the inputs stay", async () => {
    const same = named(["patient_name_extracted"], "Confira o nome da paciente.");
    const page = await openReview(
      script({
        resolve_review_patient: { ok: true, value: { patient: { ...PATIENT, full_name: "Ana Souza" }, extraction_proof: null } },
        validate_report: { ok: true, value: { ready: false, issues: [same, { ...same, source_id: "other" }] } },
      }),
      { mode: "structured" },
    );
    await page.getByRole("textbox", { name: "Nome" }).fill("Ana Souza");
    await page.getByRole("textbox", { name: "Nascimento" }).fill("02011990");
    await expect.poll(async () => lastRecalculated(page)).toMatchObject({ patient_name_extracted: "Ana Souza" });
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await expect.poll(() => page.locator("#patient-name-extracted ~ [role=alert]").allInnerTexts()).toEqual(["Confira o nome da paciente."]);
    for (const name of ["Nome", "Nascimento", "CPF opcional"]) expect(await page.getByRole("textbox", { name }).isVisible()).toBe(true);
  });

  it("in editor mode, one on a form field the editor does not draw is listed and brought into view", async () => {
    const examDate = named(["exam_date_iso_extracted"], "Confira a data do exame.");
    const page = await openReview(script({ validate_report: { ok: true, value: { ready: false, issues: [examDate] } } }), { mode: "editor", patient: JSON.stringify(PATIENT) });
    await page.getByRole("button", { name: "Clínica Imagem" }).click();
    await page.getByRole("textbox", { name: "Laudo" }).click();
    await page.keyboard.type("Fígado: normal.");
    await expect.poll(() => page.getByRole("button", { name: "Avançar" }).isEnabled()).toBe(true);
    await page.getByRole("button", { name: "Avançar" }).click();
    const notice = page.locator("#review-unplaced-notice");
    await notice.getByText("Confira a data do exame.", { exact: true }).waitFor();
    expect(await notice.getAttribute("role")).toBe("alert");
    await expect
      .poll(() => notice.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      }))
      .toBe(true);
    expect(await page.locator("#exam_date_iso_extracted").count()).toBe(0);
  });

  it("the final review lists the values filled in by the service before the technique", async () => {
    const derived = {
      rule_id: "r",
      field: "hepatometria_e_mm",
      value: 70,
      source_id: "s",
      rationale: "Estimado pela hepatometria direita.",
      premises: [{ field: "hepatometria_d_mm", value: 142 }],
    };
    const page = await openReview(
      script({
        recalculate_report: { ok: true, value: { context: {}, fmf: null, calculation_status: { code: "ready" }, derived_values: [derived] } },
        validate_report: { ok: true, value: { ready: true, issues: [], derived_values: [derived] } },
      }),
      { mode: "structured", patient: JSON.stringify(PATIENT) },
    );
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    await page.getByRole("heading", { name: "Dados prontos para emissão" }).waitFor();
    const order = ["Preenchimentos automáticos", "Indicação e técnica"];
    expect((await page.locator("h3").allInnerTexts()).filter((title) => order.includes(title))).toEqual(order);
  });
});

describe("notices", () => {
  it.each([
    ["profile", [], "Abrir Perfil", { navigated: ["settings"], back: 0 }],
    ["clinic", [], "Abrir Clínica", { navigated: ["clinic"], back: 0 }],
    ["patient", ["patient_name_extracted"], "Rever paciente", { navigated: [], back: 1 }],
  ])("an unplaced error routed to %s naming %j offers %s", async (route, keys, label, expected) => {
    const issue = { ...ISSUE, message: `Corrija em ${route}.`, target: { route, field_keys: keys } };
    const page = await openReview(script({ validate_report: { ok: true, value: { ready: false, issues: [issue] } } }), { mode: "structured", patient: JSON.stringify(PATIENT) });
    await page.getByRole("button", { name: "Conferir laudo" }).click();
    const alert = page.getByRole("alert").filter({ hasText: `Corrija em ${route}.` });
    await alert.getByRole("button", { name: label }).click();
    expect(await recorded(page)).toMatchObject(expected);
  });
});

describe("the scan button", () => {
  it("cannot be closed while the service reads; nothing picked closes it quietly", async () => {
    const page = await openReview(script(), { mode: "structured", patient: JSON.stringify(PATIENT) });
    await holdReplies(page, "pick_worksheet_files");
    await page.getByRole("button", { name: "Adicionar imagens/arquivos" }).click();
    const dialog = page.getByRole("dialog", { name: "Reler medidas do exame" });
    await dialog.getByText("Escaneando…").waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/review-scan-reading.png` });
    expect(await dialog.getByRole("button").count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.mouse.click(10, 10);
    expect(await dialog.isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Adicionar imagens/arquivos" }).isDisabled()).toBe(true);
    await setReply(page, "pick_worksheet_files", { ok: true, value: [] });
    await releaseReplies(page, "pick_worksheet_files");
    await dialog.waitFor({ state: "hidden" });
    expect((await recorded(page)).attachments).toEqual([]);
    expect((await hostCalls(page)).some((call) => call.cmd === "process_worksheet")).toBe(false);
  });

  it("a refused reading stays in the dialog with its text, releases the files, and can be tried again", async () => {
    const page = await openReview(
      script({ process_worksheet: { ok: false, error: { code: "network_error", message: "Sem conexão com o servidor." } } }),
      { mode: "structured", patient: JSON.stringify(PATIENT) },
    );
    await page.getByRole("button", { name: "Adicionar imagens/arquivos" }).click();
    const dialog = page.getByRole("dialog", { name: "Reler medidas do exame" });
    await dialog.getByText("Sem conexão com o servidor.").waitFor();
    await dialog.getByText("0 de 5 anexos · 0 KB de 12 MB").waitFor();
    expect((await hostCalls(page)).filter((call) => call.cmd === "discard_worksheet_file").map((call) => call.args.id)).toEqual([FILE.id]);
    await setReply(page, "process_worksheet", { ok: true, value: READING });
    await dialog.getByRole("button", { name: "Tentar novamente" }).click();
    await dialog.getByText("Todos os anexos foram relidos; confira os valores atualizados.").waitFor();
    expect(await dialog.getByRole("button", { name: "Tentar novamente" }).count()).toBe(0);
    await dialog.getByRole("button", { name: "Concluir" }).click();
    await dialog.waitFor({ state: "hidden" });
  });
});
