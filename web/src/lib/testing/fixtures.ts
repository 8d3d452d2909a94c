// Well-formed records shared by the page's tests.
import type { HistoryEntry } from "../shapes/issued-reports";

export const ISSUE = {
  severity: "error",
  field: "ccn",
  message: "Informe o CCN.",
  source_id: "s",
  obligation_level: "required",
  applicability: "always",
  policy: "block",
  target: { route: "review", field_keys: ["ccn"] },
};

/** A complete profile, as `get_me` answers it; tests patch its `user`. */
export function profileFixture(user: Record<string, unknown> = {}) {
  const clinic = {
    id: "5b0f6a4e-3c2d-4e1f-9a8b-7c6d5e4f3a21",
    label: "Matriz",
    is_active: true,
    name: "Clínica Imagem",
    address: "Rua A, 1",
    phone: "1133334444",
    whatsapp: null,
    email: null,
    website: null,
    cnpj: null,
    has_logo: false,
    report_retention_years: 20,
  };
  return {
    user: {
      id: "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b",
      full_name: "Helena Prado",
      crm: "123456",
      crm_uf: "SP",
      rqe: null as string | null,
      specialty: "Radiologia" as string | null,
      role: "physician",
      ...user,
    },
    clinic,
    clinics: [clinic],
    account: {
      plan_code: "pro",
      plan_name: "Profissional",
      monthly_cents: 0,
      balance_cents: 5000,
      next_report_cents: 990,
      reports_this_month: 3,
      spent_this_month_cents: 2970,
      reports_affordable: 5,
      tiers: [{ min_qty: 1, unit_price_cents: 990 }],
    },
    needs_onboarding: false,
    signature_configured: true,
    equipment: [],
    reference_preferences: {},
  };
}

/** A registered patient, as the service answers it. */
export const PATIENT = {
  id: "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f",
  full_name: "Ana Souza",
  cpf: null,
  birthdate: "1990-01-02",
  created_at: "2026-01-01T00:00:00Z",
  updated_at: "2026-01-01T00:00:00Z",
};

/** A row of the issued reports: an original, no gestational age, no date. */
export function historyEntryFixture(over: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id: "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d",
    report_kind: "abdome",
    ga_display: null,
    charged_cents: 990,
    month_sequence: null,
    created_at: null,
    supersedes: null,
    rectification: null,
    ruleset_version: null,
    ...over,
  };
}
