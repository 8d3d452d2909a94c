// The physician's profile, clinics, equipment and logo as the page reads them.
import * as v from "valibot";
import {
  boolean,
  integer,
  keeps,
  drops,
  listOf,
  number,
  oneOf,
  orNull,
  refuses,
  text,
  textMap,
  uuid,
  withDefault,
} from "./primitives";

export const Clinic = keeps({
  id: withDefault(text, () => ""),
  label: withDefault(text, () => ""),
  is_active: withDefault(boolean, () => true),
  name: text,
  address: text,
  phone: text,
  whatsapp: orNull(text),
  email: orNull(text),
  website: orNull(text),
  cnpj: orNull(text),
  has_logo: boolean,
  report_retention_years: v.pipe(integer, v.minValue(20), v.maxValue(100)),
});

export const PriceTier = keeps({ min_qty: integer, unit_price_cents: integer });

export const Account = keeps({
  plan_code: text,
  plan_name: text,
  monthly_cents: integer,
  balance_cents: integer,
  next_report_cents: integer,
  reports_this_month: integer,
  spent_this_month_cents: integer,
  reports_affordable: integer,
  tiers: listOf(PriceTier),
});

export const Equipment = keeps({
  id: uuid,
  manufacturer: text,
  model: text,
  serial_number: orNull(text),
  asset_tag: orNull(text),
  anvisa_registration: orNull(text),
  archived: boolean,
  display_name: text,
});

export const UserView = keeps({
  id: uuid,
  full_name: orNull(text),
  crm: orNull(text),
  crm_uf: orNull(text),
  rqe: orNull(text),
  specialty: orNull(text),
  role: text,
});

export const Profile = keeps({
  user: UserView,
  clinic: Clinic,
  clinics: withDefault(listOf(Clinic), () => []),
  account: Account,
  needs_onboarding: boolean,
  signature_configured: withDefault(boolean, () => false),
  equipment: listOf(Equipment),
  reference_preferences: textMap,
});

const SignaturePoint = drops({ x: number, y: number });

export const SignatureDrawing = drops({ strokes: listOf(listOf(SignaturePoint)) });

export const PreferencesResult = refuses({ preferences: textMap });

const LOGO_MAX_BYTES = 2 * 1024 * 1024;
const LOGO_MAX_SIDE = 800;

export const ClinicLogo = refuses({
  id: uuid,
  fileName: oneOf(["logo.jpg", "logo.png"]),
  outputBytes: v.pipe(integer, v.minValue(1), v.maxValue(LOGO_MAX_BYTES)),
  width: v.pipe(integer, v.minValue(1), v.maxValue(LOGO_MAX_SIDE)),
  height: v.pipe(integer, v.minValue(1), v.maxValue(LOGO_MAX_SIDE)),
  previewDataUrl: v.pipe(
    text,
    v.check(
      (url) => url.startsWith("data:image/jpeg;base64,") || url.startsWith("data:image/png;base64,"),
      "Expected a JPEG or PNG data URL",
    ),
  ),
});

export type Clinic = v.InferOutput<typeof Clinic>;
export type PriceTier = v.InferOutput<typeof PriceTier>;
export type Account = v.InferOutput<typeof Account>;
export type Equipment = v.InferOutput<typeof Equipment>;
export type UserView = v.InferOutput<typeof UserView>;
export type Profile = v.InferOutput<typeof Profile>;
export type SignatureDrawing = v.InferOutput<typeof SignatureDrawing>;
export type PreferencesResult = v.InferOutput<typeof PreferencesResult>;
export type ClinicLogo = v.InferOutput<typeof ClinicLogo>;
