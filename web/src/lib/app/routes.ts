// The routes of the shell, the gates in front of it, and the small rules the
// shell and the home screen show.
import { isBrazilianStateCode } from "../formats/states";
import type { Account, Profile } from "../shapes/account";

export type Route = "home" | "newReport" | "reports" | "patients" | "settings" | "clinic" | "training";

export const ROUTE_LABELS: Record<Route, string> = {
  home: "Início",
  newReport: "Novo laudo",
  reports: "Histórico",
  patients: "Pacientes",
  settings: "Perfil",
  clinic: "Clínicas",
  training: "Treinamento",
};

export const MAIN_ROUTES = ["home", "newReport", "reports", "patients"] as const satisfies readonly Route[];
export const SETTINGS_ROUTES = ["settings", "clinic", "training"] as const satisfies readonly Route[];

export function isSettingsRoute(route: Route): boolean {
  return (SETTINGS_ROUTES as readonly Route[]).includes(route);
}

export type AppStatus = "booting" | "loggedOut" | "authenticated" | "error";
export type Gate = "boot" | "login" | "error" | "consent" | "onboarding" | "shell";

/** Which whole page shows; the first rule that matches wins. */
export function gateOf(state: { status: AppStatus; profile: Profile | null; aiConsent: boolean }): Gate {
  if (state.status === "booting") return "boot";
  if (state.status === "loggedOut") return "login";
  if (state.status === "error") return "error";
  if (!state.profile) return "boot";
  if (!state.aiConsent) return "consent";
  if (isProfileIncomplete(state.profile)) return "onboarding";
  return "shell";
}

/** Whether the code of the screens that are a file of their own has arrived. */
export type CodeState = "loading" | "ready" | "failed";
/**
 * What the page shows: a gate, or for the gates of a signed-in physician the
 * start-up screen while their code is on its way, or a failed fetch of it.
 * Before the page's start-up pause is over the start-up screen is not drawn
 * ("none"): a screen ready within it is the first one drawn.
 */
export type Page = "none" | "boot" | "login" | "error" | "signedIn" | "codeError";

export function pageOf(gate: Gate, signedInCode: CodeState, pauseOver: boolean): Page {
  const page = pageAfterPause(gate, signedInCode);
  return page === "boot" && !pauseOver ? "none" : page;
}

function pageAfterPause(gate: Gate, signedInCode: CodeState): Exclude<Page, "none"> {
  if (gate === "boot" || gate === "login" || gate === "error") return gate;
  if (signedInCode === "failed") return "codeError";
  return signedInCode === "ready" ? "signedIn" : "boot";
}

/**
 * The onboarding gate: whatever the service's own flag says, a profile opens
 * it until it has a signature, a full name, a CRM of up to 7 digits and a state.
 */
export function isProfileIncomplete(profile: Pick<Profile, "user"> & { signature_configured?: boolean | null }): boolean {
  if (profile.signature_configured !== true) return true;
  const name = (profile.user.full_name ?? "").trim();
  if (name === "" || name.split(/\s+/).length < 2) return true;
  if (!/^[0-9]{1,7}$/.test(profile.user.crm ?? "")) return true;
  return !isBrazilianStateCode(profile.user.crm_uf);
}

/** No subscription and nothing charged per report, on a named plan. */
export function isFreeAccess(account: Pick<Account, "monthly_cents" | "next_report_cents" | "plan_code">): boolean {
  return account.monthly_cents === 0 && account.next_report_cents === 0 && account.plan_code !== "";
}

const PRODUCT_MONOGRAM = "SV";

/** The physician box of the menu: a two-letter square, a name and a line under it. */
export function physicianBox(profile: Pick<Profile, "user"> | null): { monogram: string; name: string; detail: string } {
  const user = profile?.user;
  const name = user?.full_name?.trim() ?? "";
  return {
    monogram: name ? [...name].slice(0, 2).join("").toLocaleUpperCase("pt-BR") : PRODUCT_MONOGRAM,
    name: name || "Médico",
    detail: user?.crm ? `CRM ${user.crm}/${user.crm_uf ?? ""}` : "Sessão protegida",
  };
}

/** The cookie the menu's keyboard shortcut writes; nothing reads it back. */
export function sidebarCookie(open: boolean): string {
  return `sidebar_state=${open}; path=/; max-age=604800`;
}
