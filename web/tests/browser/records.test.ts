// The patients and clinics screens through the shell, against the fake host.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { holdReplies, hostCalls, releaseLatestReply, releaseReplies, setReply, type HostScript } from "./fake-host";
import { useHarness } from "./harness";
import { openMenuEntry, openShell, PROFILE, SIGNED_IN } from "./signed-in";

const harness = useHarness();

const patient = (id: string, full_name: string, birthdate: string, cpf: string | null = null) => ({
  id,
  full_name,
  cpf,
  birthdate,
  created_at: "2026-01-01T10:00:00Z",
  updated_at: "2026-01-01T10:00:00Z",
});
const ANA = patient("a1b2c3d4-0000-4000-8000-000000000001", "Ana Souza", "1990-05-20", "52998224725");
const LIA = patient("a1b2c3d4-0000-4000-8000-000000000003", "Lia Castro", "2001-12-03");

const menu = (page: Page) => page.getByRole("navigation", { name: "Menu do Sormavine" });
const calls = async (page: Page, cmd: string) => (await hostCalls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

async function openScreen(script: HostScript, item: string, { clock = false } = {}): Promise<Page> {
  const page = await harness.open(script);
  if (clock) await page.clock.install();
  await openShell(page, harness.origin());
  await menu(page).getByRole("button", { name: item }).click();
  return page;
}

describe("patients", () => {
  const script = (): HostScript => ({
    ...SIGNED_IN,
    search_patients: { ok: true, value: { patients: [ANA] } },
    create_patient: { ok: true, value: LIA },
  });

  it("searches at once on entry, then once 300 ms after the last keystroke, and not at all after leaving", async () => {
    const page = await openScreen(script(), "Pacientes", { clock: true });
    await page.getByText("Ana Souza").waitFor();
    expect(await calls(page, "search_patients")).toEqual([{ query: "" }]);
    // From here the page's time moves only when the test says.
    await page.clock.pauseAt(Date.now() + 1000);

    const search = page.getByRole("searchbox", { name: "Buscar por nome ou CPF" });
    await search.pressSequentially("lia c");
    await page.clock.runFor(299);
    expect(await calls(page, "search_patients")).toHaveLength(1);
    await page.clock.runFor(1);
    expect(await calls(page, "search_patients")).toEqual([{ query: "" }, { query: "lia c" }]);

    await search.pressSequentially("a");
    await menu(page).getByRole("button", { name: "Início" }).click();
    await search.waitFor({ state: "detached" });
    await page.clock.runFor(1000);
    expect(await calls(page, "search_patients")).toHaveLength(2);
    expect(await harness.problems()).toEqual([]);
  });

  it("masks the CPF, holds the save while it is incomplete or invalid, and puts the new patient first", async () => {
    const page = await openScreen(script(), "Pacientes");
    const row = page.getByRole("button", { name: "Ações de Ana Souza, nascimento 20/05/1990" });
    await row.waitFor();
    await page.getByRole("button", { name: "Nova paciente" }).click();
    const dialog = page.getByRole("dialog", { name: "Nova paciente" });
    await dialog.locator("#patient-full-name").fill("Lia Castro");
    await dialog.locator("#patient-birthdate").fill("2001-12-03");
    const cpf = dialog.locator("#patient-cpf");
    const save = dialog.getByRole("button", { name: "Salvar paciente" });

    await cpf.pressSequentially("11111");
    expect(await cpf.inputValue()).toBe("111.11");
    expect(await dialog.getByRole("alert").textContent()).toBe("Complete os 11 dígitos do CPF.");
    expect(await cpf.getAttribute("aria-describedby")).toBe("patient-cpf-error");
    expect(await save.isDisabled()).toBe(true);
    await cpf.pressSequentially("111111");
    expect(await cpf.inputValue()).toBe("111.111.111-11");
    expect(await dialog.getByRole("alert").textContent()).toBe("CPF inválido.");
    await cpf.fill("");
    expect(await dialog.getByRole("alert").count()).toBe(0);
    expect(await save.isEnabled()).toBe(true);
    if (process.env.SORMAVINE_SCREENSHOTS) await page.screenshot({ path: `${process.env.SORMAVINE_SCREENSHOTS}/patient-dialog-chromium.png` });
    await save.click();

    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "create_patient")).toEqual([{ input: { fullName: "Lia Castro", birthdateIso: "2001-12-03", cpf: null } }]);
    expect(await page.getByRole("button", { name: /^Ações de / }).evaluateAll((b) => b.map((e) => e.getAttribute("aria-label")))).toEqual([
      "Ações de Lia Castro, nascimento 03/12/2001",
      "Ações de Ana Souza, nascimento 20/05/1990",
    ]);

    if (process.env.SORMAVINE_SCREENSHOTS) await page.screenshot({ path: `${process.env.SORMAVINE_SCREENSHOTS}/patients-chromium.png` });
    await row.click();
    await page.getByRole("menuitem", { name: "Editar dados" }).click();
    const edit = page.getByRole("dialog", { name: "Editar paciente" });
    expect(await edit.locator("#patient-cpf").inputValue()).toBe("529.982.247-25");
    await setReply(page, "update_patient", { ok: false, error: { code: "validation_error", message: "CPF já cadastrado." } });
    await edit.getByRole("button", { name: "Salvar paciente" }).click();
    await edit.getByText("Não foi possível salvar").waitFor();
    expect(await edit.getByRole("alert").textContent()).toContain("CPF já cadastrado.");
    expect(await calls(page, "update_patient")).toEqual([
      { id: ANA.id, input: { fullName: "Ana Souza", birthdateIso: "1990-05-20", cpf: "529.982.247-25" } },
    ]);
    expect(await harness.problems()).toEqual([]);
  });
});

describe("clinics", () => {
  const MAIN = { ...PROFILE.clinic, name: "Clínica Santana", whatsapp: "(11) 99887-6655" };
  const SOUTH = { ...PROFILE.clinic, id: "6c1a7b5f-4d3e-4f2a-8b9c-8d7e6f5a4b32", is_active: false, name: "Centro Imagem Sul", has_logo: true };
  const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/kLEGSwAAAABJRU5ErkJggg==";
  const LOGO = { id: "7d2b8c6a-5e4f-4a3b-9c0d-9e8f7a6b5c43", fileName: "logo.png", outputBytes: 70, width: 1, height: 1, previewDataUrl: PNG };
  const script = (clinics = [MAIN, SOUTH]): HostScript => ({
    ...SIGNED_IN,
    get_me: { ok: true, value: { ...PROFILE, clinic: MAIN, clinics } },
    list_clinics: { ok: true, value: clinics },
    get_clinic_logo: { ok: true, value: PNG },
    update_clinic_by_id: { ok: true, value: { ...MAIN, name: "Clínica Santana II" } },
    activate_clinic: { ok: true, value: [{ ...MAIN, is_active: false }, { ...SOUTH, is_active: true }] },
    pick_clinic_logo: { ok: true, value: LOGO },
    upload_clinic_logo: { ok: true, value: { ...MAIN, has_logo: true } },
  });

  async function openClinics(host: HostScript): Promise<Page> {
    const page = await openScreen(host, "Configurações");
    await page.locator("#settings-navigation").getByRole("link", { name: "Clínicas" }).click();
    await page.locator("#clinic-profile-form").waitFor();
    return page;
  }

  it("locks the list while a save runs, so no other clinic is activated under it", async () => {
    const page = await openClinics(script());
    const south = page.getByRole("button", { name: "Centro Imagem Sul WhatsApp não informado" });
    await south.locator("img").waitFor();
    if (process.env.SORMAVINE_SCREENSHOTS) await page.screenshot({ path: `${process.env.SORMAVINE_SCREENSHOTS}/clinics-chromium.png` });

    await holdReplies(page, "update_clinic_by_id");
    await page.locator("#clinic-name").fill("Clínica Santana II");
    await page.getByRole("button", { name: "Salvar" }).click();
    await page.getByRole("button", { name: "Salvando…" }).waitFor();
    expect(await south.isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Adicionar clínica" }).isDisabled()).toBe(true);
    await south.click({ force: true });
    await releaseReplies(page, "update_clinic_by_id");
    await page.getByRole("button", { name: "Salvar", exact: true }).waitFor();
    expect(await calls(page, "activate_clinic")).toEqual([]);
    expect((await calls(page, "update_clinic_by_id")).map((c) => [c.id, (c.input as { name: string }).name])).toEqual([[MAIN.id, "Clínica Santana II"]]);

    await south.click();
    await expect.poll(() => page.locator("#clinic-name").inputValue()).toBe("Centro Imagem Sul");
    expect(await calls(page, "activate_clinic")).toEqual([{ id: SOUTH.id }]);
    expect(await harness.problems()).toEqual([]);
  });

  it("masks the telephone and CNPJ as typed and lets the browser stop a save with an invalid CNPJ", async () => {
    const page = await openClinics(script([{ ...MAIN, cnpj: "" }]));
    await page.getByRole("button", { name: "Adicionar", exact: true }).click();
    await page.getByRole("menuitem", { name: "CNPJ" }).click();
    const cnpj = page.locator("#clinic-cnpj");
    await cnpj.pressSequentially("11222333000180");
    expect(await cnpj.inputValue()).toBe("11.222.333/0001-80");
    expect(await page.locator("#clinic-cnpj-error").textContent()).toBe("CNPJ inválido.");
    await page.getByRole("button", { name: "Salvar", exact: true }).click();
    expect(await cnpj.evaluate((field: HTMLInputElement) => field.validationMessage)).toBe("CNPJ inválido.");
    expect(await calls(page, "update_clinic_by_id")).toEqual([]);

    await cnpj.fill("");
    await cnpj.pressSequentially("11222333000181");
    const phone = page.locator("#clinic-phone");
    await phone.fill("");
    await phone.pressSequentially("+55 11 3030-2020");
    expect(await phone.inputValue()).toBe("(11) 3030-2020");
    await page.getByRole("button", { name: "Salvar", exact: true }).click();
    await expect.poll(() => calls(page, "update_clinic_by_id")).toHaveLength(1);
    expect((await calls(page, "update_clinic_by_id"))[0].input).toMatchObject({ phone: "(11) 3030-2020", cnpj: "11.222.333/0001-81" });
    expect(await harness.problems()).toEqual([]);
  });

  it("a clinic added just before leaving for the review is offered by its clinic step", async () => {
    const ADDED = { ...MAIN, id: "8e3c9d7b-6f5a-4b4c-8d1e-0f9a8b7c6d54", name: "Clínica Nova" };
    const page = await openScreen(
      {
        ...SIGNED_IN,
        get_me: { ok: true, value: { ...PROFILE, clinic: MAIN, clinics: [] } },
        get_training: { ok: true, value: { id: null, report_kind: "x", revision: 0, guide: null, samples: [] } },
        recalculate_report: { ok: true, value: { context: {}, fmf: null, calculation_status: { code: "ready" } } },
        list_clinics: { ok: true, value: [] },
        create_clinic: { ok: true, value: { ...ADDED, is_active: false } },
        activate_clinic: { ok: true, value: [ADDED] },
      },
      "Novo laudo",
    );
    await page.getByRole("button", { name: "Abdome total", exact: true }).click();
    await page.getByRole("button", { name: "Configurar clínica" }).click();
    await page.locator("#clinic-profile-form").waitFor();
    await expect.poll(() => calls(page, "list_clinics")).toHaveLength(1);
    await holdReplies(page, "activate_clinic");
    await page.getByRole("button", { name: "Adicionar clínica" }).click();
    await expect.poll(() => calls(page, "activate_clinic")).toEqual([{ id: ADDED.id }]);
    await menu(page).getByRole("button", { name: "Novo laudo" }).click();
    await page.getByRole("button", { name: "Configurar clínica" }).waitFor();
    await releaseReplies(page, "activate_clinic");
    await page.getByRole("button", { name: "Clínica Nova" }).click();
    await page.getByRole("textbox", { name: "Laudo" }).waitFor();
    expect(await harness.problems()).toEqual([]);
  });

  it("a list asked before a newer one and answered after it changes nothing: the review's clinic step and the active clinic stay the newer", async () => {
    const ADDED = { ...MAIN, id: "8e3c9d7b-6f5a-4b4c-8d1e-0f9a8b7c6d54", name: "Clínica Nova" };
    const page = await openScreen(
      {
        ...script(),
        get_training: { ok: true, value: { id: null, report_kind: "x", revision: 0, guide: null, samples: [] } },
        recalculate_report: { ok: true, value: { context: {}, fmf: null, calculation_status: { code: "ready" } } },
        create_clinic: { ok: true, value: { ...ADDED, is_active: false } },
        activate_clinic: { ok: true, value: [{ ...MAIN, is_active: false }, SOUTH, ADDED] },
      },
      "Novo laudo",
    );
    await page.getByRole("button", { name: "Abdome total", exact: true }).click();
    const step = page.getByRole("region").filter({ has: page.getByRole("heading", { name: "Clínica", exact: true }) });
    const offered = () => step.getByRole("button").allInnerTexts();
    await expect.poll(offered).toEqual(["Clínica Santana", "Centro Imagem Sul"]);

    // The first visit's list is slow: the physician leaves, comes back, and adds a clinic.
    await holdReplies(page, "list_clinics");
    await openMenuEntry(page, "Clínicas");
    await expect.poll(() => calls(page, "list_clinics")).toHaveLength(1);
    await menu(page).getByRole("button", { name: "Início" }).click();
    await openMenuEntry(page, "Clínicas");
    await expect.poll(() => calls(page, "list_clinics")).toHaveLength(2);
    await releaseLatestReply(page, "list_clinics");
    await page.getByRole("button", { name: "Adicionar clínica" }).click();
    await expect.poll(() => page.locator("#clinic-name").inputValue()).toBe("Clínica Nova");
    // The first visit's list, served before the clinic existed, arrives last.
    await releaseReplies(page, "list_clinics");
    await page.getByRole("button", { name: "Clínica Nova (11) 99887-6655", exact: true }).waitFor();

    await menu(page).getByRole("button", { name: "Novo laudo" }).click();
    await expect.poll(offered).toEqual(["Clínica Santana", "Centro Imagem Sul", "Clínica Nova"]);
    // A new visit shows the page's active clinic until its own list comes.
    await holdReplies(page, "list_clinics");
    await openMenuEntry(page, "Clínicas");
    await expect.poll(() => calls(page, "list_clinics")).toHaveLength(3);
    expect(await page.locator("#clinic-name").inputValue()).toBe("Clínica Nova");
    expect(await harness.problems()).toEqual([]);
  });

  it("opens one logo dialog for two clicks, previews the pick, and shows no menu for a single clinic", async () => {
    const page = await openClinics(script([MAIN]));
    expect(await page.getByRole("button", { name: /^Ações de/ }).count()).toBe(0);
    await holdReplies(page, "pick_clinic_logo");
    const add = page.getByRole("button", { name: "Adicionar logo" });
    await add.click();
    await add.click();
    expect(await calls(page, "pick_clinic_logo")).toHaveLength(1);
    await releaseReplies(page, "pick_clinic_logo");
    await page.getByRole("button", { name: "Trocar logo" }).waitFor();
    expect(await page.getByRole("img", { name: "Logo da clínica" }).getAttribute("src")).toBe(PNG);
    expect(await calls(page, "upload_clinic_logo")).toEqual([{ id: LOGO.id }]);

    await setReply(page, "pick_clinic_logo", { ok: false, error: { code: "invalid_image", message: "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança." } });
    await page.getByRole("button", { name: "Trocar logo" }).click();
    await page.getByRole("alert").getByText("Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança.").waitFor();
    expect(await page.getByRole("img", { name: "Logo da clínica" }).getAttribute("src")).toBe(PNG);
    expect(await harness.problems()).toEqual([]);
  });
});
