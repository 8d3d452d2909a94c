// Sign-in, consent, onboarding with the signature pad and the profile screen,
// through the app root against the fake host.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { holdReplies, hostCalls, releaseReplies, setReply, type HostScript } from "./fake-host";
import { usePages } from "./harness";
import { profileFixture } from "../../src/lib/testing/fixtures";
import { EMBEDDED_SCHEMA } from "./signed-in";

const CHALLENGE = {
  challenge_id: "7d3f6b1a-2c4e-4f8a-9b0c-1d2e3f4a5b6c",
  expires_in_seconds: 300,
  resend_after_seconds: 60,
  phone_hint: "(**) *****-9999",
};
const SESSION = {
  user: { id: "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b", fullName: null, crm: null, crmUf: null, rqe: null, specialty: null, role: "physician" },
  needsOnboarding: true,
  expiresInSeconds: 900,
};
const NEW_PHYSICIAN = profileFixture({ full_name: null, crm: null, crm_uf: null, specialty: null });
const COMPLETE = profileFixture();
const DRAWING = { strokes: [[{ x: 10, y: 10 }, { x: 120, y: 60 }, { x: 200, y: 40 }]] };

function script(profile: object): HostScript {
  return {
    bootstrap_session: { ok: true, value: { status: "loggedOut" } },
    request_whatsapp_code: { ok: true, value: CHALLENGE },
    request_sms_code: { ok: true, value: CHALLENGE },
    verify_whatsapp_code: { ok: true, value: SESSION },
    get_me: { ok: true, value: profile },
    get_report_schema: { ok: true, value: { schema: EMBEDDED_SCHEMA, source: "network" } },
    save_doctor_signature: { ok: true, value: COMPLETE },
    get_doctor_signature: { ok: true, value: DRAWING },
    update_profile: { ok: true, value: COMPLETE },
    delete_account: { ok: true, value: null },
    logout: { ok: true, value: null },
  };
}

const pages = usePages("built", { checked: true });
let page: Page;

async function open(host: HostScript, { clock = false } = {}): Promise<void> {
  ({ page } = await pages.open(host));
  if (clock) await page.clock.install();
  await page.goto(pages.origin() + "/");
  await page.locator("#login-phone").waitFor();
  // From here on the page's time moves only when the test moves it, however
  // slowly the machine runs the test.
  if (clock) await page.clock.pauseAt(Date.now() + 1000);
}

const phone = () => page.locator("#login-phone");
const caret = () => phone().evaluate((field: HTMLInputElement) => [field.value, field.selectionStart]);
const setCaret = (at: number) => phone().evaluate((field: HTMLInputElement, i) => field.setSelectionRange(i, i), at);
const requestButton = () => page.getByRole("button", { name: "Receber código por WhatsApp" });

async function signIn(): Promise<void> {
  await phone().pressSequentially("41999999999");
  await requestButton().click();
  await page.locator("#login-code").pressSequentially("123456");
  await page.getByRole("button", { name: "Confirmar código" }).click();
}

/** Synthetic pointer events on the drawing area, at box-relative fractions of its size. */
function pointer(type: string, fx: number, fy: number, pointerId = 1) {
  return page.locator("#signature-canvas").evaluate(
    (area, [kind, x, y, id]) => {
      const rect = area.getBoundingClientRect();
      area.dispatchEvent(
        new PointerEvent(kind as string, {
          bubbles: true,
          cancelable: true,
          pointerId: id as number,
          isPrimary: true,
          button: kind === "pointermove" ? -1 : 0,
          clientX: rect.left + (x as number) * rect.width,
          clientY: rect.top + (y as number) * rect.height,
        }),
      );
    },
    [type, fx, fy, pointerId] as const,
  );
}

const polylines = () => page.locator("#signature-canvas polyline");

describe("sign-in", () => {
  it("keeps the caret where the user typed, deleted or pasted", async () => {
    await open(script(NEW_PHYSICIAN));
    await phone().pressSequentially("4199999999");
    expect(await caret()).toEqual(["(41) 99999-999", 14]);
    await setCaret(6); // after "(41) 9"
    await page.keyboard.type("8");
    expect(await caret()).toEqual(["(41) 98999-9999", 7]);
    await page.keyboard.press("Backspace");
    expect(await caret()).toEqual(["(41) 99999-999", 6]);
    await setCaret(11); // right after the hyphen
    await page.keyboard.press("Backspace");
    expect(await caret()).toEqual(["(41) 99999-999", 10]);
    await phone().selectText();
    await page.keyboard.insertText("+55 41 99999-9999");
    expect(await caret()).toEqual(["(41) 99999-9999", 15]);
    await page.keyboard.type("1");
    expect(await caret()).toEqual(["(41) 99999-9999", 15]);
    expect(await requestButton().isEnabled()).toBe(true);
  });

  it("keeps each number's wait across \"Alterar Número\" and lets the code expire", async () => {
    await open(script(NEW_PHYSICIAN), { clock: true });
    await phone().pressSequentially("41999999999");
    await requestButton().click();
    await expect.poll(() => page.locator("#phone-destination").textContent()).toBe(
      "Digite o código enviado por WhatsApp para +55 (41) 99999-9999.",
    );
    await page.locator("#login-code").pressSequentially("12a34567");
    expect(await page.locator("#login-code").inputValue()).toBe("123456");
    await page.clock.runFor(300_000);
    await page.getByText("Código expirado. Solicite outro abaixo.").waitFor();
    expect(await page.getByRole("button", { name: "Confirmar código" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Reenviar código" }).click();
    await page.getByText("O código é válido por 5 minutos.").waitFor();
    expect(await page.locator("#login-code").inputValue()).toBe("");

    await page.getByRole("button", { name: "Alterar Número" }).click();
    await page.getByText("Solicite outro código em 60s.").waitFor();
    expect(await requestButton().isDisabled()).toBe(true);
    await page.clock.runFor(30_000);
    await page.getByText("Solicite outro código em 30s.").waitFor();
    await phone().fill("11987654321");
    await expect.poll(() => requestButton().isEnabled()).toBe(true);
    expect(await page.getByText(/Solicite outro código em/).count()).toBe(0);
    await phone().fill("41999999999");
    await page.getByText("Solicite outro código em 30s.").waitFor();
    await page.clock.runFor(29_000);
    await page.getByText("Solicite outro código em 1s.").waitFor();
    await page.clock.runFor(1_000);
    await expect.poll(() => page.getByText(/Solicite outro código em/).count()).toBe(0);
    expect(await requestButton().isEnabled()).toBe(true);
    const sent = (await hostCalls(page)).filter((call) => call.cmd === "request_whatsapp_code");
    expect(sent.map((call) => call.args)).toEqual([
      { input: { purpose: "phone_access", phoneE164: "+5541999999999" } },
      { input: { purpose: "phone_access", phoneE164: "+5541999999999" } },
    ]);
  });

  it("shows a failure in the alert and sends the SMS code to the same verification", async () => {
    await open({
      ...script(NEW_PHYSICIAN),
      verify_whatsapp_code: { ok: false, error: { code: "invalid_code", message: "Código inválido ou expirado.", status: 400 } },
    });
    await phone().pressSequentially("41999999999");
    await page.getByText("SMS", { exact: true }).click();
    await page.getByRole("button", { name: "Receber código por SMS" }).click();
    await page.getByRole("heading", { name: "Confira seu SMS" }).waitFor();
    await page.locator("#login-code").pressSequentially("000000");
    await page.getByRole("button", { name: "Confirmar código" }).click();
    await page.getByRole("alert").getByText("Código inválido ou expirado.").waitFor();
    const calls = (await hostCalls(page)).map((call) => call.cmd);
    expect(calls).toContain("request_sms_code");
    expect(calls).toContain("verify_whatsapp_code");
    expect(calls).not.toContain("request_whatsapp_code");
  });
});

describe("consent, onboarding and the pad", () => {
  it("goes from consent through onboarding to the shell, with the signature drawn and sent", async () => {
    await open(script(NEW_PHYSICIAN));
    await signIn();
    await page.getByRole("heading", { name: "Autorizar envio de dados à IA" }).waitFor();
    const link = page.getByRole("link", { name: "Política de privacidade" });
    expect(await link.getAttribute("href")).toBe("https://sormavine.com.br/privacidade.html");
    expect(await link.getAttribute("target")).toBe("_blank");
    expect(await link.getAttribute("rel")).toContain("noreferrer");
    await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).click();

    await page.getByRole("heading", { name: "Configure seu perfil" }).waitFor();
    await page.locator("#signature-name").fill("Helena Prado");
    await page.locator("#signature-crm").pressSequentially("12a34567890");
    expect(await page.locator("#signature-crm").inputValue()).toBe("1234567");
    await page.locator("#signature-uf").selectOption("PR");
    expect(await page.locator("#signature-clear").isDisabled()).toBe(true);

    // The stroke ends where the button is released, outside the area: the pointer is captured.
    const box = (await page.locator("#signature-canvas").boundingBox())!;
    await page.mouse.move(box.x + 40, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + 200, box.y + 120, { steps: 8 });
    await page.mouse.move(box.x + box.width + 80, box.y + box.height + 80, { steps: 4 });
    await page.mouse.up();
    await page.mouse.move(box.x + 10, box.y + 10);
    expect(await polylines().count()).toBe(1);
    const points = (await polylines().first().getAttribute("points"))!.split(" ");
    expect(points.at(-1)).toBe("600,250");

    await page.locator("#signature-save").click();
    await page.getByRole("navigation", { name: "Menu do Sormavine" }).waitFor();
    const save = (await hostCalls(page)).find((call) => call.cmd === "save_doctor_signature")!;
    const input = save.args.input as { full_name: string; crm: string; crm_uf: string; drawing: { strokes: unknown[][] } };
    expect({ ...input, drawing: undefined }).toEqual({ full_name: "Helena Prado", crm: "1234567", crm_uf: "PR", drawing: undefined });
    expect(input.drawing.strokes).toHaveLength(1);
    expect(input.drawing.strokes[0].length).toBe(points.length);
  });

  it("starts no 129th stroke and adds no point past 6,000", async () => {
    await open(script(NEW_PHYSICIAN));
    await signIn();
    await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).click();
    await page.locator("#signature-canvas").waitFor();
    await page.locator("#signature-canvas").evaluate((area) => {
      const rect = area.getBoundingClientRect();
      const fire = (type: string, i: number, x: number) =>
        area.dispatchEvent(
          new PointerEvent(type, {
            bubbles: true,
            cancelable: true,
            pointerId: 1,
            isPrimary: true,
            button: type === "pointermove" ? -1 : 0,
            clientX: rect.left + x,
            clientY: rect.top + 5 + (i % 40) * 4,
          }),
        );
      for (let i = 0; i < 129; i += 1) {
        fire("pointerdown", i, 10);
        fire("pointermove", i, 30);
        fire("pointerup", i, 30);
      }
    });
    expect(await polylines().count()).toBe(128);

    await page.locator("#signature-clear").click();
    expect(await polylines().count()).toBe(0);
    await pointer("pointerdown", 0.1, 0.5);
    await page.locator("#signature-canvas").evaluate((area) => {
      const rect = area.getBoundingClientRect();
      for (let i = 0; i < 6100; i += 1) {
        area.dispatchEvent(
          new PointerEvent("pointermove", {
            bubbles: true,
            pointerId: 1,
            button: -1,
            clientX: rect.left + 20 + (i % 300),
            clientY: rect.top + 20 + Math.floor(i / 300),
          }),
        );
      }
    });
    await pointer("pointerup", 0.5, 0.5);
    await pointer("pointerdown", 0.2, 0.2);
    await pointer("pointermove", 0.6, 0.6);
    await pointer("pointerup", 0.6, 0.6);
    expect(await polylines().count()).toBe(1);
    expect((await polylines().first().getAttribute("points"))!.split(" ")).toHaveLength(6000);
  });
});

async function openProfileScreen(): Promise<void> {
  await open(script(COMPLETE));
  await signIn();
  await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).click();
  await page.getByRole("button", { name: "Configurações" }).click();
  await page.locator("#settings-full-name").waitFor();
}

describe("the profile screen", () => {
  it("sends the form as typed, stops an incomplete form, and edits the signature", async () => {
    await openProfileScreen();
    await page.locator("#settings-full-name").fill("  Helena  Prado ");
    await page.locator("#settings-specialty").fill("");
    await page.getByRole("button", { name: "Salvar" }).click();
    await expect.poll(async () => (await hostCalls(page)).filter((call) => call.cmd === "update_profile").length).toBe(1);
    const update = (await hostCalls(page)).find((call) => call.cmd === "update_profile")!;
    expect(update.args).toEqual({ input: { fullName: "  Helena  Prado ", crm: "123456", crmUf: "SP", rqe: "", specialty: "" } });

    await page.locator("#settings-crm").fill("");
    await page.getByRole("button", { name: "Salvar" }).click();
    await page.waitForTimeout(200);
    expect((await hostCalls(page)).filter((call) => call.cmd === "update_profile")).toHaveLength(1);

    await setReply(page, "save_doctor_signature", {
      ok: true,
      value: profileFixture({ full_name: "Helena P. Prado", crm: "42", crm_uf: "RJ" }),
    });
    await page.getByRole("button", { name: "Editar assinatura" }).click();
    await page.getByRole("heading", { name: "Sua assinatura" }).waitFor();
    await expect.poll(() => polylines().count()).toBe(1);
    await page.locator("#signature-save").click();
    await page.locator("#settings-full-name").waitFor();
    expect(await page.locator("#settings-full-name").inputValue()).toBe("Helena P. Prado");
    expect(await page.locator("#settings-crm").inputValue()).toBe("42");
    expect(await page.locator("#settings-crm-uf").inputValue()).toBe("RJ");
  });

  it("drops a signature that arrives after the editor is gone", async () => {
    await openProfileScreen();
    await holdReplies(page, "get_doctor_signature");
    await page.getByRole("button", { name: "Editar assinatura" }).click();
    await page.getByText("Carregando assinatura…").waitFor();
    await page.getByRole("link", { name: "Início" }).or(page.getByRole("button", { name: "Início" })).first().click();
    await page.locator("#signature-canvas").waitFor({ state: "detached" });
    await releaseReplies(page, "get_doctor_signature");
    await page.getByRole("button", { name: "Configurações" }).click();
    await page.locator("#settings-full-name").waitFor();
    expect(await page.locator("#signature-canvas").count()).toBe(0);
  });

  it("keeps the deletion dialog open against Escape and outside clicks while deleting, then signs out", async () => {
    await openProfileScreen();
    await page.getByRole("button", { name: "Excluir minha conta" }).click();
    const dialog = page.getByRole("dialog", { name: "Excluir minha conta?" });
    await dialog.waitFor();
    await holdReplies(page, "delete_account");
    await dialog.getByRole("button", { name: "Excluir conta" }).click();
    await dialog.getByText("Excluindo…").waitFor();
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await page.waitForTimeout(200);
    expect(await dialog.isVisible()).toBe(true);
    expect(await dialog.getByRole("button", { name: "Cancelar" }).isDisabled()).toBe(true);
    expect(await dialog.getByRole("button", { name: "Fechar" }).count()).toBe(0);
    await releaseReplies(page, "delete_account");
    await phone().waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);
  });
});
