// The profile screen: the identification form sent exactly as typed, and the
// account deletion behind its confirmation.
import { commandErrorMessage } from "../commands/errors";
import type { Profile } from "../shapes/account";
import { identityOf, profileFieldsOf, type ProfileFields } from "./profile-form";

export type SettingsState = ProfileFields & {
  editingSignature: boolean;
  saving: boolean;
  deleting: boolean;
  confirmingDeletion: boolean;
  error: string | null;
};

export function initialSettings(profile: Profile): SettingsState {
  return {
    ...profileFieldsOf(profile),
    editingSignature: false,
    saving: false,
    deleting: false,
    confirmingDeletion: false,
    error: null,
  };
}

export type ProfileInput = { fullName: string; crm: string; crmUf: string; rqe: string; specialty: string };

export type SettingsDeps = {
  updateProfile(input: ProfileInput): Promise<Profile>;
  deleteAccount(): Promise<void>;
  onupdated(profile: Profile): void;
  ondeleted(): void;
};

export class SettingsFlow {
  private mounted = true;

  constructor(
    readonly state: SettingsState,
    private readonly deps: SettingsDeps,
  ) {}

  dispose(): void {
    this.mounted = false;
  }

  get busy(): boolean {
    return this.state.saving || this.state.deleting;
  }

  /** The form's own checks of the required fields have passed when this runs. */
  async save(): Promise<void> {
    const { state } = this;
    if (this.busy) return;
    state.saving = true;
    state.error = null;
    try {
      const { fullName, crm, crmUf, rqe, specialty } = state;
      const profile = await this.deps.updateProfile({ fullName, crm, crmUf, rqe, specialty });
      // Saved is saved, whether or not the screen is still there: the page must
      // not keep the old profile (and send the old name back with a later save).
      this.deps.onupdated(profile);
    } catch (failure) {
      if (this.mounted) state.error = commandErrorMessage(failure);
    } finally {
      if (this.mounted) state.saving = false;
    }
  }

  /** The signature editor saved: its name, CRM and state replace the form's. */
  signatureSaved(profile: Profile): void {
    Object.assign(this.state, identityOf(profile));
    this.deps.onupdated(profile);
  }

  askDeletion(): void {
    if (!this.busy) this.state.confirmingDeletion = true;
  }

  /** The dialog asks to close (Escape, outside click, "Cancelar"): refused while deleting. */
  closeDeletion(): void {
    if (!this.state.deleting) this.state.confirmingDeletion = false;
  }

  async deleteAccount(): Promise<void> {
    const { state } = this;
    if (this.busy) return;
    state.deleting = true;
    state.error = null;
    try {
      await this.deps.deleteAccount();
      if (this.mounted) state.confirmingDeletion = false;
      this.deps.ondeleted();
    } catch (failure) {
      if (!this.mounted) return;
      state.error = commandErrorMessage(failure);
      state.confirmingDeletion = false;
    } finally {
      if (this.mounted) state.deleting = false;
    }
  }
}
