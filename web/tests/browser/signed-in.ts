// A physician with a stored session and a complete profile, for the tests of
// the screens behind the gates, and the way through consent to the shell and
// its menu, as the physician goes.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { profileFixture } from "../../src/lib/testing/fixtures";
import type { HostScript } from "./fake-host";

const SCHEMA_FILE = decodeURIComponent(new URL("../../public/report-schema.json", import.meta.url).pathname);
export const EMBEDDED_SCHEMA = JSON.parse(readFileSync(SCHEMA_FILE, "utf8"));

export const SESSION = {
  user: { id: "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b", fullName: "Helena Prado", crm: "123456", crmUf: "SP", rqe: null, specialty: null, role: "physician" },
  needsOnboarding: false,
  expiresInSeconds: 900,
};

export const PROFILE = profileFixture();

export const SIGNED_IN: HostScript = {
  bootstrap_session: { ok: true, value: { status: "authenticated", session: SESSION } },
  get_me: { ok: true, value: PROFILE },
  get_report_schema: { ok: true, value: { schema: EMBEDDED_SCHEMA, source: "network" } },
  logout: { ok: true, value: null },
  discard_worksheet_file: { ok: true, value: null },
};

/**
 * A signed-in physician, with what the screens behind the shell read when
 * they open: an empty training and a ready calculation.
 */
export const SCREEN_HOST: HostScript = {
  ...SIGNED_IN,
  get_training: { ok: true, value: { id: null, report_kind: "x", revision: 0, guide: null, samples: [] } },
  recalculate_report: { ok: true, value: { context: {}, fmf: null, calculation_status: { code: "ready" } } },
};

/** From the start of the page, through the consent screen, to the shell's home. */
export async function openShell(page: Page, origin: string): Promise<void> {
  await page.goto(origin + "/");
  await passConsent(page);
}

/** Accepts the consent a loaded page asks for, and waits for the shell. */
export async function passConsent(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Autorizar envio à IA e continuar" }).click();
  await page.getByRole("navigation", { name: "Menu do Sormavine" }).waitFor();
}

/**
 * Chooses an entry of the shell's menu, as the physician does: "Configurações"
 * opens its group and shows "Perfil"; the group's other entries show once it
 * is open.
 */
export async function openMenuEntry(page: Page, label: string): Promise<void> {
  const menu = page.getByRole("navigation", { name: "Menu do Sormavine" });
  const settings = menu.getByRole("button", { name: "Configurações" });
  if (label === "Perfil") return settings.click();
  if (label !== "Clínicas" && label !== "Treinamento") return menu.getByRole("button", { name: label, exact: true }).click();
  const link = menu.getByRole("link", { name: label, exact: true });
  if ((await link.count()) === 0) await settings.click();
  await link.click();
}
