import { describe, expect, it } from "vitest";
import type { Profile } from "../shapes/account";
import { profileFixture } from "../testing/fixtures";
import { gateOf, isFreeAccess, isProfileIncomplete, pageOf, physicianBox, sidebarCookie } from "./routes";

const complete = profileFixture() as unknown as Profile;
const withUser = (user: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
  ({ ...profileFixture(user), ...extra }) as unknown as Profile;

describe("gateOf", () => {
  it.each([
    ["booting", null, true, "boot"],
    ["loggedOut", complete, true, "login"],
    ["error", complete, true, "error"],
    ["authenticated", complete, false, "consent"],
    ["authenticated", withUser({ crm: null }), false, "consent"],
    ["authenticated", withUser({ crm: null }), true, "onboarding"],
    ["authenticated", complete, true, "shell"],
  ] as const)("%s, consent %s → %s", (status, profile, aiConsent, gate) => {
    expect(gateOf({ status, profile, aiConsent })).toBe(gate);
  });
});

describe("pageOf", () => {
  // The start-up screen stays until the code of the signed-in screens has
  // arrived; no gate's screen shows without it, and none shows in between.
  // Within the page's start-up pause the start-up screen is not drawn at all.
  it.each([
    ["boot", "ready", true, "boot"],
    ["boot", "loading", false, "none"],
    ["login", "loading", true, "login"],
    ["login", "loading", false, "login"],
    ["error", "failed", true, "error"],
    ["error", "loading", false, "error"],
    ["consent", "loading", true, "boot"],
    ["consent", "loading", false, "none"],
    ["consent", "ready", true, "signedIn"],
    ["consent", "ready", false, "signedIn"],
    ["onboarding", "loading", true, "boot"],
    ["onboarding", "ready", true, "signedIn"],
    ["shell", "ready", true, "signedIn"],
    ["shell", "failed", true, "codeError"],
    ["shell", "failed", false, "codeError"],
  ] as const)("gate %s, signed-in code %s, pause over %s → %s", (gate, code, pauseOver, page) => {
    expect(pageOf(gate, code, pauseOver)).toBe(page);
  });
});

describe("isProfileIncomplete", () => {
  it.each([
    ["a complete profile", {}, {}, false],
    ["a complete profile, even when the service asks for onboarding", {}, { needs_onboarding: true }, false],
    ["a single-word name", { full_name: "Helena" }, {}, true],
    ["a name of blanks", { full_name: "   " }, {}, true],
    ["no name", { full_name: null }, {}, true],
    ["a name spaced by tabs and line breaks", { full_name: " Helena\t\nPrado " }, {}, false],
    ["a CRM of 8 digits", { crm: "12345678" }, {}, true],
    ["a CRM of 1 digit", { crm: "1" }, {}, false],
    ["a CRM with a letter", { crm: "12345A" }, {}, true],
    ["a CRM with a space", { crm: " 12345" }, {}, true],
    ["no CRM", { crm: null }, {}, true],
    ["a state in lower case", { crm_uf: "sp" }, {}, true],
    ["an empty state", { crm_uf: "" }, {}, true],
    ["no state", { crm_uf: null }, {}, true],
    ["an unknown state", { crm_uf: "XX" }, {}, true],
    ["no signature, even when the service asks for none", {}, { signature_configured: false, needs_onboarding: false }, true],
    ["signature flag absent", {}, { signature_configured: undefined }, true],
  ])("%s → %s", (_, user, extra, incomplete) => {
    expect(isProfileIncomplete(withUser(user, extra))).toBe(incomplete);
  });
});

describe("home and menu rules", () => {
  it.each([
    [{ monthly_cents: 0, next_report_cents: 0, plan_code: "free" }, true],
    [{ monthly_cents: 0, next_report_cents: 0, plan_code: "" }, false],
    [{ monthly_cents: 4990, next_report_cents: 0, plan_code: "pro" }, false],
    [{ monthly_cents: 0, next_report_cents: 990, plan_code: "pro" }, false],
  ])("free access of %o is %s", (account, free) => {
    expect(isFreeAccess(account)).toBe(free);
  });

  it.each([
    ["a known physician", withUser({}), { monogram: "HE", name: "Helena Prado", detail: "CRM 123456/SP" }],
    ["no CRM", withUser({ crm: null }), { monogram: "HE", name: "Helena Prado", detail: "Sessão protegida" }],
    ["no name", withUser({ full_name: null }), { monogram: "SV", name: "Médico", detail: "CRM 123456/SP" }],
    ["accented initials", withUser({ full_name: "élida Souza" }), { monogram: "ÉL", name: "élida Souza", detail: "CRM 123456/SP" }],
    ["no profile", null, { monogram: "SV", name: "Médico", detail: "Sessão protegida" }],
  ])("the physician box of %s", (_, profile, box) => {
    expect(physicianBox(profile)).toEqual(box);
  });

  it("writes the menu's cookie for a week at the root", () => {
    expect([sidebarCookie(true), sidebarCookie(false)]).toEqual([
      "sidebar_state=true; path=/; max-age=604800",
      "sidebar_state=false; path=/; max-age=604800",
    ]);
  });
});
