// Well-formed records shared by the shape and client tests.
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
