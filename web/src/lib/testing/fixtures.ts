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
