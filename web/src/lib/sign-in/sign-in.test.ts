import { describe, expect, it } from "vitest";
import { deferred } from "../testing/deferred";
import type { SessionView, WhatsAppChallenge } from "../shapes/session";
import {
  canSubmit,
  codeExpired,
  initialLoginState,
  loginAlert,
  LoginFlow,
  resendSeconds,
  type CodeChannel,
  type LoginState,
} from "./login";
import { codeDigits, editPhone, isMobilePhone, phoneDigits, phoneMask } from "./phone";

describe("phoneDigits", () => {
  it.each([
    ["", ""],
    ["(41) 99999-9999", "41999999999"],
    ["+55 41 99999-9999", "41999999999"],
    ["5541999999999", "41999999999"],
    // 12 digits beginning with 55 are a national number being typed, not a country code.
    ["554199999999", "55419999999"],
    ["419999999991", "41999999999"],
    ["41 9abc9999-9999x", "41999999999"],
    ["+1 (555) 123", "1555123"],
  ])("%j keeps %j", (text, digits) => {
    expect(phoneDigits(text)).toBe(digits);
  });
});

describe("phoneMask", () => {
  it.each([
    ["", ""],
    ["4", "(4"],
    ["41", "(41"],
    ["419", "(41) 9"],
    ["4199999", "(41) 99999"],
    ["41999999", "(41) 99999-9"],
    ["41999999999", "(41) 99999-9999"],
  ])("%j reads %j", (digits, masked) => {
    expect(phoneMask(digits)).toBe(masked);
  });
});

describe("isMobilePhone", () => {
  it.each([
    ["41999999999", true],
    ["11987654321", true],
    ["41899999999", false], // third digit not 9
    ["01999999999", false], // area code with a leading 0
    ["4199999999", false], // 10 digits
    ["", false],
  ])("%j → %s", (phone, ok) => {
    expect(isMobilePhone(phone)).toBe(ok);
  });
});

describe("editPhone: the caret stays after the digit the user was at", () => {
  // `|` marks the caret in the field's text before and after masking.
  const at = (marked: string) => ({ text: marked.replace("|", ""), caret: marked.indexOf("|") });
  it.each([
    ["typing the first digit", "4|", "(4|"],
    ["a caret left before the third digit", "(41|9", "(41|) 9"],
    ["typing the third digit, caret after it", "(419|", "(41) 9|"],
    ["typing the eighth digit", "(41) 999999|", "(41) 99999-9|"],
    ["typing inside the number", "(41) 998|99-999", "(41) 998|99-999"],
    ["typing inside a full-length number", "(41) 998|99-9999", "(41) 998|99-9999"],
    ["typing in the area code", "(47|1) 99999-999", "(47|) 19999-9999"],
    ["deleting the space after the area code", "(41)|99999-9999", "(41|) 99999-9999"],
    ["deleting the hyphen", "(41) 99999|9999", "(41) 99999|-9999"],
    ["deleting a digit in the middle", "(41) 99|99-9999", "(41) 99|999-999"],
    ["deleting the last digit", "(41) 9|", "(41) 9|"],
    ["deleting down to two digits", "(41)|", "(41|"],
    ["deleting everything", "|", "|"],
    ["pasting with the country code", "+55 41 99999-9999|", "(41) 99999-9999|"],
    ["pasting 13 bare digits", "5541999999999|", "(41) 99999-9999|"],
    ["a twelfth digit is ignored", "(41) 99999-99991|", "(41) 99999-9999|"],
    ["a letter is dropped", "(41) 9a|", "(41) 9|"],
    ["caret at the start", "|41999999999", "|(41) 99999-9999"],
  ])("%s", (_case, before, after) => {
    const input = at(before);
    const expected = at(after);
    const edit = editPhone(input.text, input.caret);
    expect({ text: edit.text, caret: edit.caret }).toEqual(expected);
    expect(edit.phone).toBe(phoneDigits(input.text));
  });

  it("puts the caret at the end when the field reports no position", () => {
    expect(editPhone("+55 41 9999", null)).toEqual({ phone: "55419999", text: "(55) 41999-9", caret: 12 });
    expect(editPhone("41999", null)).toEqual({ phone: "41999", text: "(41) 999", caret: 8 });
  });
});

describe("codeDigits", () => {
  it.each([
    ["12a3", "123"],
    ["1234567", "123456"],
    [" 12 34 56 ", "123456"],
  ])("%j keeps %j", (text, code) => {
    expect(codeDigits(text)).toBe(code);
  });
});

const PHONE = "41999999999";
const OTHER = "11987654321";

function challenge(resend = 60, expires = 300): WhatsAppChallenge {
  return {
    challenge_id: "7d3f6b1a-2c4e-4f8a-9b0c-1d2e3f4a5b6c",
    expires_in_seconds: expires,
    resend_after_seconds: resend,
    phone_hint: "(**) *****-9999",
  };
}

const SESSION: SessionView = {
  user: { id: "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b", fullName: null, crm: null, crmUf: null, rqe: null, specialty: null, role: "physician" },
  needsOnboarding: true,
  expiresInSeconds: 900,
};


function setup(overrides: { storeMessage?: string } = {}) {
  let now = 1000;
  const state = initialLoginState(now);
  const requests: { channel: CodeChannel; phoneE164: string; purpose: string }[] = [];
  const verifications: { challengeId: string; code: string }[] = [];
  const authenticated: SessionView[] = [];
  let nextChallenge: () => Promise<WhatsAppChallenge> = async () => challenge();
  let nextSession: () => Promise<SessionView> = async () => SESSION;
  const flow = new LoginFlow(state, {
    requestCode: (channel, input) => {
      requests.push({ channel, phoneE164: input.phoneE164, purpose: input.purpose });
      expect(Object.keys(input).sort()).toEqual(["phoneE164", "purpose"]);
      return nextChallenge();
    },
    verify: (input) => {
      verifications.push(input);
      return nextSession();
    },
    clock: () => now,
    onauthenticated: (session) => authenticated.push(session),
    secureStoreMessage: () => overrides.storeMessage,
  });
  return {
    state,
    flow,
    requests,
    verifications,
    authenticated,
    advance(ms: number) {
      now += ms;
      flow.tick();
    },
    replyWith(fn: () => Promise<WhatsAppChallenge>) {
      nextChallenge = fn;
    },
    sessionWith(fn: () => Promise<SessionView>) {
      nextSession = fn;
    },
  };
}

describe("canSubmit", () => {
  const base = (patch: Partial<LoginState>): LoginState => ({ ...initialLoginState(0), ...patch });
  it.each([
    ["phone step, valid mobile", base({ phone: PHONE }), true],
    ["phone step, third digit not 9", base({ phone: "41899999999" }), false],
    ["phone step, ten digits", base({ phone: "4199999999" }), false],
    ["phone step, number still waiting", base({ phone: PHONE, now: 0, resendUntil: { [PHONE]: 1 } }), false],
    ["phone step, wait over", base({ phone: PHONE, now: 5000, resendUntil: { [PHONE]: 5000 } }), true],
    ["phone step, another number waits", base({ phone: PHONE, resendUntil: { [OTHER]: 60_000 } }), true],
    ["code step, six digits", base({ challenge: challenge(), code: "123456", codeExpiresAt: 1 }), true],
    ["code step, five digits", base({ challenge: challenge(), code: "12345", codeExpiresAt: 1 }), false],
    ["code step, expired", base({ challenge: challenge(), code: "123456", now: 10, codeExpiresAt: 10 }), false],
  ])("%s → %s", (_case, state, expected) => {
    expect(canSubmit(state)).toBe(expected);
  });
});

describe("the alert", () => {
  it.each([
    [null, null, null, null],
    [null, null, "Sessão expirada.", { text: "Sessão expirada.", destructive: false }],
    [null, "cofre", "Sessão expirada.", { text: "cofre", destructive: true }],
    ["falhou", "cofre", "Sessão expirada.", { text: "falhou", destructive: true }],
  ])("error %j, store %j, notice %j", (error, store, notice, expected) => {
    expect(loginAlert(error, store, notice)).toEqual(expected);
  });
});

describe("the sign-in steps under a fake clock", () => {
  it("requests a code for +55 and the number, then counts down the resend wait and the expiry in whole seconds", async () => {
    const t = setup();
    t.state.phone = PHONE;
    await t.flow.submit();
    expect(t.requests).toEqual([{ channel: "whatsapp", phoneE164: "+5541999999999", purpose: "phone_access" }]);
    expect(t.state.challenge).not.toBeNull();
    expect(t.state.busy).toBe(false);
    expect(resendSeconds(t.state)).toBe(60);
    t.advance(250);
    expect(resendSeconds(t.state)).toBe(60); // 59.75 s rounds up
    t.advance(750);
    expect(resendSeconds(t.state)).toBe(59);
    t.advance(58_750);
    expect(resendSeconds(t.state)).toBe(1);
    t.advance(250);
    expect(resendSeconds(t.state)).toBe(0);
    t.state.code = "123456";
    t.advance(239_999);
    expect(codeExpired(t.state)).toBe(false);
    expect(canSubmit(t.state)).toBe(true);
    t.advance(1);
    expect(codeExpired(t.state)).toBe(true);
    expect(canSubmit(t.state)).toBe(false);
  });

  it("keeps each number's wait across \"Alterar Número\"", async () => {
    const t = setup();
    t.state.phone = PHONE;
    await t.flow.submit();
    t.state.code = "12";
    t.state.error = "x";
    t.flow.changeNumber();
    expect(t.state).toMatchObject({ challenge: null, code: "", error: null, phone: PHONE, channel: "whatsapp" });
    t.advance(10_000);
    expect(resendSeconds(t.state)).toBe(50);
    expect(canSubmit(t.state)).toBe(false);
    await t.flow.submit();
    expect(t.requests).toHaveLength(1);
    t.state.phone = OTHER;
    expect(canSubmit(t.state)).toBe(true);
    await t.flow.submit();
    expect(t.requests[1].phoneE164).toBe("+5511987654321");
    t.flow.changeNumber();
    t.state.phone = PHONE;
    expect(resendSeconds(t.state)).toBe(50);
    t.advance(50_000);
    expect(resendSeconds(t.state)).toBe(0);
    expect(canSubmit(t.state)).toBe(true);
  });

  it("resends once the wait is over: a new challenge, an empty code and fresh deadlines, on the chosen channel", async () => {
    const t = setup();
    t.state.phone = PHONE;
    t.state.channel = "sms";
    await t.flow.submit();
    t.state.code = "123";
    await t.flow.resend();
    expect(t.requests).toHaveLength(1);
    t.advance(300_000);
    expect(codeExpired(t.state)).toBe(true);
    t.replyWith(async () => ({ ...challenge(30, 120), challenge_id: "0b6f1c2e-3d4a-4b5c-8d6e-7f8a9b0c1d2e" }));
    await t.flow.resend();
    expect(t.requests.map((r) => r.channel)).toEqual(["sms", "sms"]);
    expect(t.state.challenge?.challenge_id).toBe("0b6f1c2e-3d4a-4b5c-8d6e-7f8a9b0c1d2e");
    expect(t.state.code).toBe("");
    expect(codeExpired(t.state)).toBe(false);
    expect(resendSeconds(t.state)).toBe(30);
  });

  it("verifies the code with the challenge id, for either channel, and hands the session over", async () => {
    const t = setup();
    t.state.phone = PHONE;
    t.state.channel = "sms";
    await t.flow.submit();
    t.state.code = "123456";
    await t.flow.submit();
    expect(t.verifications).toEqual([{ challengeId: challenge().challenge_id, code: "123456" }]);
    expect(t.authenticated).toEqual([SESSION]);
  });

  it("shows a failure's message and stays on the step; a later success clears it", async () => {
    const t = setup();
    t.state.phone = PHONE;
    t.replyWith(async () => {
      throw { code: "too_many_requests", message: "Muitas tentativas. Aguarde um pouco e tente novamente.", status: 429 };
    });
    await t.flow.submit();
    expect(t.state).toMatchObject({ challenge: null, busy: false, error: "Muitas tentativas. Aguarde um pouco e tente novamente." });
    expect(resendSeconds(t.state)).toBe(0);
    t.replyWith(async () => challenge());
    await t.flow.submit();
    t.state.code = "000000";
    t.sessionWith(async () => {
      throw "refused by the shell";
    });
    await t.flow.submit();
    expect(t.state.error).toBe("Não foi possível concluir esta ação.");
    expect(t.state.challenge).not.toBeNull();
    expect(t.authenticated).toEqual([]);
  });

  it("sends nothing while busy or while the secret store is unusable", async () => {
    const blocked = setup({ storeMessage: "O cofre seguro do sistema não está disponível." });
    blocked.state.phone = PHONE;
    await blocked.flow.submit();
    await blocked.flow.resend();
    expect(blocked.requests).toEqual([]);

    const t = setup();
    t.state.phone = PHONE;
    const pending = deferred<WhatsAppChallenge>();
    t.replyWith(() => pending.promise);
    const first = t.flow.submit();
    expect(t.state.busy).toBe(true);
    await t.flow.submit();
    await t.flow.resend();
    expect(t.requests).toHaveLength(1);
    pending.resolve(challenge());
    await first;
    expect(t.state.busy).toBe(false);
  });

  it("drops replies that arrive after the screen is gone", async () => {
    const t = setup();
    t.state.phone = PHONE;
    const code = deferred<WhatsAppChallenge>();
    t.replyWith(() => code.promise);
    const request = t.flow.submit();
    t.flow.dispose();
    code.resolve(challenge());
    await request;
    expect(t.state.challenge).toBeNull();
    expect(t.state.resendUntil).toEqual({});

    const v = setup();
    v.state.phone = PHONE;
    await v.flow.submit();
    v.state.code = "123456";
    const session = deferred<SessionView>();
    v.sessionWith(() => session.promise);
    const verify = v.flow.submit();
    v.flow.dispose();
    session.resolve(SESSION);
    await verify;
    expect(v.authenticated).toEqual([]);

    const f = setup();
    f.state.phone = PHONE;
    const failing = deferred<WhatsAppChallenge>();
    f.replyWith(() => failing.promise);
    const failed = f.flow.submit();
    f.flow.dispose();
    failing.reject({ code: "network_error", message: "x" });
    await failed;
    expect(f.state.error).toBeNull();
  });
});
