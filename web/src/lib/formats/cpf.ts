// CPF numbers: the typing mask and the published check-digit rule.

/** The decimal digits of a CPF as typed or stored, at most 11. */
export function cpfDigits(value: string): string {
  return value.replace(/[^0-9]/g, "").slice(0, 11);
}

/** 000.000.000-00, growing as digits are typed. */
export function cpfMask(value: string): string {
  const d = cpfDigits(value);
  let out = d.slice(0, 3);
  if (d.length > 3) out += `.${d.slice(3, 6)}`;
  if (d.length > 6) out += `.${d.slice(6, 9)}`;
  if (d.length > 9) out += `-${d.slice(9, 11)}`;
  return out;
}

export function formatCpf(value: unknown, fallback = "não informado"): string {
  if (typeof value !== "string") return fallback;
  const masked = cpfMask(value);
  return masked === "" ? fallback : masked;
}

function checkDigit(digits: number[], n: number): number {
  let sum = 0;
  for (let i = 0; i < n; i += 1) sum += digits[i] * (n + 1 - i);
  const remainder = (sum * 10) % 11;
  return remainder === 10 ? 0 : remainder;
}

export function isValidCpf(value: string): boolean {
  const d = cpfDigits(value);
  if (d.length < 11 || /^(\d)\1{10}$/.test(d)) return false;
  const digits = [...d].map(Number);
  return digits[9] === checkDigit(digits, 9) && digits[10] === checkDigit(digits, 10);
}

/** The message of a CPF field: none when empty (the CPF is optional) or valid. */
export function cpfError(value: string): string | undefined {
  const digits = cpfDigits(value);
  if (digits === "") return undefined;
  if (digits.length < 11) return "Complete os 11 dígitos do CPF.";
  return isValidCpf(digits) ? undefined : "CPF inválido.";
}

/**
 * Whether a CPF as read differs from another by its digits. Every digit counts
 * (a twelfth one too), and a text without digits agrees with an absent CPF:
 * neither has any.
 */
export function cpfDigitsDiffer(read: string, other: string | null | undefined): boolean {
  const digits = (text: string) => text.replace(/[^0-9]/g, "");
  return digits(read) !== digits(other ?? "");
}
