// The onboarding form and signature editor: loading the stored drawing when
// editing, and saving name, CRM, state and drawing together.
import { commandErrorMessage } from "../commands/errors";
import type { Profile } from "../shapes/account";
import { emptyDrawing, plainDrawing, type SignatureDrawing } from "../signature/signature";
import { canSaveOnboarding, identityOf } from "./profile-form";

export type OnboardingState = {
  fullName: string;
  crm: string;
  crmUf: string;
  drawing: SignatureDrawing;
  saving: boolean;
  loadingSignature: boolean;
  error: string | null;
};

export function initialOnboarding(profile: Profile, editing: boolean): OnboardingState {
  // The drawing always starts empty: completing the profile saves a freshly drawn signature.
  return { ...identityOf(profile), drawing: emptyDrawing(), saving: false, loadingSignature: editing, error: null };
}

export type SignatureInput = { full_name: string; crm: string; crm_uf: string; drawing: SignatureDrawing };

export type OnboardingDeps = {
  getSignature(): Promise<SignatureDrawing | null>;
  saveSignature(input: SignatureInput): Promise<Profile>;
  onsaved(profile: Profile): void;
  onback?(): void;
  editing: boolean;
};

export class OnboardingFlow {
  private mounted = true;

  constructor(
    readonly state: OnboardingState,
    private readonly deps: OnboardingDeps,
  ) {}

  dispose(): void {
    this.mounted = false;
  }

  async load(): Promise<void> {
    const { state } = this;
    try {
      const drawing = await this.deps.getSignature();
      if (this.mounted) state.drawing = drawing ?? emptyDrawing();
    } catch (failure) {
      if (this.mounted) state.error = commandErrorMessage(failure);
    } finally {
      if (this.mounted) state.loadingSignature = false;
    }
  }

  async save(): Promise<void> {
    const { state } = this;
    if (!canSaveOnboarding(state)) return;
    state.saving = true;
    state.error = null;
    try {
      const profile = await this.deps.saveSignature({
        full_name: state.fullName.trim(),
        crm: state.crm,
        crm_uf: state.crmUf,
        drawing: plainDrawing(state.drawing),
      });
      if (!this.mounted) return;
      this.deps.onsaved(profile);
      if (this.deps.editing) this.deps.onback?.();
    } catch (failure) {
      if (this.mounted) state.error = commandErrorMessage(failure);
    } finally {
      if (this.mounted) state.saving = false;
    }
  }
}
