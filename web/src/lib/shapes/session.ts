// The session records the native side builds for the page.
import * as v from "valibot";
import { boolean, keeps, nonNegativeInteger, oneOf, orNull, text, uuid } from "./primitives";

export const SessionUser = keeps({
  id: uuid,
  fullName: orNull(text),
  crm: orNull(text),
  crmUf: orNull(text),
  rqe: orNull(text),
  specialty: orNull(text),
  role: text,
});

export const SessionView = keeps({
  user: SessionUser,
  needsOnboarding: boolean,
  expiresInSeconds: nonNegativeInteger,
});

export const BootstrapResult = keeps({
  status: oneOf(["authenticated", "loggedOut", "secureStoreUnavailable"]),
  session: v.optional(SessionView),
  message: v.optional(text),
});

export const WhatsAppChallenge = keeps({
  challenge_id: uuid,
  expires_in_seconds: nonNegativeInteger,
  resend_after_seconds: nonNegativeInteger,
  phone_hint: text,
});

export type SessionUser = v.InferOutput<typeof SessionUser>;
export type SessionView = v.InferOutput<typeof SessionView>;
export type BootstrapResult = v.InferOutput<typeof BootstrapResult>;
export type WhatsAppChallenge = v.InferOutput<typeof WhatsAppChallenge>;
