// The sign-in screen's state and steps, apart from any component: the phone
// step, the code step, the two countdowns on the page's monotonic clock and
// the requests. The component keeps the state reactive and renders it.
import { commandErrorMessage } from "../commands/errors";
import type { WhatsAppCodeInput, WhatsAppVerification } from "../commands/session";
import type { SessionView, WhatsAppChallenge } from "../shapes/session";
import { isMobilePhone, phoneE164 } from "./phone";

export type CodeChannel = "whatsapp" | "sms";

export const TICK_MS = 250;

export type LoginState = {
  channel: CodeChannel;
  phone: string;
  code: string;
  challenge: WhatsAppChallenge | null;
  now: number;
  codeExpiresAt: number;
  /** Per number: the page time before which no new code may be requested. */
  resendUntil: Record<string, number>;
  busy: boolean;
  error: string | null;
};

export function initialLoginState(now: number): LoginState {
  return {
    channel: "whatsapp",
    phone: "",
    code: "",
    challenge: null,
    now,
    codeExpiresAt: 0,
    resendUntil: {},
    busy: false,
    error: null,
  };
}

export function channelLabel(channel: CodeChannel): string {
  return channel === "whatsapp" ? "WhatsApp" : "SMS";
}

export function resendSeconds(state: LoginState): number {
  const until = Object.hasOwn(state.resendUntil, state.phone) ? state.resendUntil[state.phone] : 0;
  return Math.max(0, Math.ceil((until - state.now) / 1000));
}

export function codeExpired(state: LoginState): boolean {
  return state.now >= state.codeExpiresAt;
}

export function canSubmit(state: LoginState): boolean {
  if (state.challenge) return /^[0-9]{6}$/.test(state.code) && !codeExpired(state);
  return isMobilePhone(state.phone) && resendSeconds(state) === 0;
}

/** The alert: a failure first, then the unusable secret store, then a forced sign-out's notice. */
export function loginAlert(
  error: string | null,
  secureStoreMessage: string | null | undefined,
  sessionNotice: string | null | undefined,
): { text: string; destructive: boolean } | null {
  if (error) return { text: error, destructive: true };
  if (secureStoreMessage) return { text: secureStoreMessage, destructive: true };
  if (sessionNotice) return { text: sessionNotice, destructive: false };
  return null;
}

export type LoginDeps = {
  requestCode(channel: CodeChannel, input: WhatsAppCodeInput): Promise<WhatsAppChallenge>;
  verify(input: WhatsAppVerification): Promise<SessionView>;
  /** The page's monotonic clock, in milliseconds. */
  clock(): number;
  onauthenticated(session: SessionView): void;
  secureStoreMessage(): string | null | undefined;
};

export class LoginFlow {
  private mounted = true;

  constructor(
    readonly state: LoginState,
    private readonly deps: LoginDeps,
  ) {}

  /** The screen is gone: replies still on their way change nothing. */
  dispose(): void {
    this.mounted = false;
  }

  tick(): void {
    this.state.now = this.deps.clock();
  }

  changeNumber(): void {
    this.state.challenge = null;
    this.state.code = "";
    this.state.error = null;
  }

  submit(): Promise<void> {
    const { state } = this;
    if (!canSubmit(state) || state.busy || this.deps.secureStoreMessage()) return Promise.resolve();
    if (state.challenge) {
      const input = { challengeId: state.challenge.challenge_id, code: state.code };
      return this.guarded(async () => {
        const session = await this.deps.verify(input);
        if (this.mounted) this.deps.onauthenticated(session);
      });
    }
    return this.guarded(() => this.requestCode());
  }

  resend(): Promise<void> {
    const { state } = this;
    if (state.busy || resendSeconds(state) > 0 || this.deps.secureStoreMessage()) return Promise.resolve();
    return this.guarded(() => this.requestCode());
  }

  private async guarded(step: () => Promise<void>): Promise<void> {
    const { state } = this;
    state.busy = true;
    state.error = null;
    try {
      await step();
    } catch (failure) {
      if (this.mounted) state.error = commandErrorMessage(failure);
    } finally {
      if (this.mounted) state.busy = false;
    }
  }

  private async requestCode(): Promise<void> {
    const { state } = this;
    // The wait belongs to the number the code was sent to.
    const phone = state.phone;
    const challenge = await this.deps.requestCode(state.channel, {
      purpose: "phone_access",
      phoneE164: phoneE164(phone),
    });
    if (!this.mounted) return;
    const now = this.deps.clock();
    state.challenge = challenge;
    state.code = "";
    state.now = now;
    state.resendUntil[phone] = now + challenge.resend_after_seconds * 1000;
    state.codeExpiresAt = now + challenge.expires_in_seconds * 1000;
  }
}
