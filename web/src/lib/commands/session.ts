// The commands the page needs before any screen of a signed-in physician:
// start-up, sign-in, the profile and catalog that open the gates, and
// sign-out. The page's first file holds only these and their reply shapes;
// the other commands (commands.ts) come with the screens that use them.
import { CatalogResult, Profile, SessionView, WhatsAppChallenge } from "../shapes";
import { invokeCommand, invokeParsed } from "./client";

export { bootstrapSessionCall } from "./client";

/** Record inputs travel as the page builds them; the native side decodes and refuses them. */
export type WhatsAppCodeInput = {
  purpose: string;
  fullName?: string | null;
  crm?: string | null;
  crmUf?: string | null;
  phoneE164: string;
};
export type WhatsAppVerification = { challengeId: string; code: string };

export const requestSmsCode = (input: WhatsAppCodeInput) => invokeParsed(WhatsAppChallenge, "request_sms_code", { input });
export const requestWhatsappCode = (input: WhatsAppCodeInput) =>
  invokeParsed(WhatsAppChallenge, "request_whatsapp_code", { input });
export const verifyWhatsappCode = (input: WhatsAppVerification) =>
  invokeParsed(SessionView, "verify_whatsapp_code", { input });
export const logout = () => invokeCommand("logout").then(() => undefined);
export const getMe = () => invokeParsed(Profile, "get_me");
export const getReportSchema = () => invokeParsed(CatalogResult, "get_report_schema");
