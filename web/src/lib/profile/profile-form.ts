// The identification fields of the onboarding form and the profile screen.
import { isBrazilianStateCode } from "../formats/states";
import type { Profile } from "../shapes/account";
import { isSignatureValid, type SignatureDrawing } from "../signature/signature";

export const NAME_MAX = 120;
export const CRM_MAX = 7;

/** The CRM field keeps only digits, at most seven. */
export function crmDigits(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, CRM_MAX);
}

function words(text: string): string[] {
  return text.trim().split(/\s+/).filter((word) => word !== "");
}

/** A full name for the reports: 5 to 120 characters once trimmed, at least two words. */
export function isFullName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed.length >= 5 && trimmed.length <= NAME_MAX && words(trimmed).length >= 2;
}

export function isCrm(crm: string): boolean {
  return /^[0-9]{1,7}$/.test(crm);
}

export type IdentityFields = { fullName: string; crm: string; crmUf: string };

/** The name, CRM and state of the profile's user, empty where absent. */
export function identityOf(profile: Profile): IdentityFields {
  const { user } = profile;
  return { fullName: user.full_name ?? "", crm: user.crm ?? "", crmUf: user.crm_uf ?? "" };
}

export type OnboardingForm = IdentityFields & {
  drawing: SignatureDrawing;
  saving: boolean;
  loadingSignature: boolean;
};

export function canSaveOnboarding(form: OnboardingForm): boolean {
  return (
    !form.saving &&
    !form.loadingSignature &&
    isFullName(form.fullName) &&
    isCrm(form.crm) &&
    isBrazilianStateCode(form.crmUf) &&
    isSignatureValid(form.drawing)
  );
}

export type ProfileFields = IdentityFields & { rqe: string; specialty: string };

export function profileFieldsOf(profile: Profile): ProfileFields {
  return { ...identityOf(profile), rqe: profile.user.rqe ?? "", specialty: profile.user.specialty ?? "" };
}
