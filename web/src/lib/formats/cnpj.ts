// CNPJ numbers. Since 2026 the first twelve places may hold capital letters as
// well as digits; the two check digits stay digits. A character counts as its
// code minus 48, so digits keep their value and A counts 17.

const WEIGHTS = [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];

/** The places of a CNPJ: twelve letters or digits, then two digits. */
export function cnpjCharacters(value: string): string {
  let out = "";
  for (const c of value.toUpperCase()) {
    if (out.length < 12 ? /[0-9A-Z]/.test(c) : /[0-9]/.test(c)) out += c;
    if (out.length === 14) break;
  }
  return out;
}

/** 00.000.000/0000-00, growing as it is typed. */
export function cnpjMask(value: string): string {
  const c = cnpjCharacters(value);
  let out = c.slice(0, 2);
  if (c.length > 2) out += `.${c.slice(2, 5)}`;
  if (c.length > 5) out += `.${c.slice(5, 8)}`;
  if (c.length > 8) out += `/${c.slice(8, 12)}`;
  if (c.length > 12) out += `-${c.slice(12, 14)}`;
  return out;
}

function checkDigit(chars: string, n: number): number {
  let sum = 0;
  const weights = WEIGHTS.slice(WEIGHTS.length - n);
  for (let i = 0; i < n; i += 1) sum += (chars.charCodeAt(i) - 48) * weights[i];
  const remainder = sum % 11;
  return remainder < 2 ? 0 : 11 - remainder;
}

export function isValidCnpj(value: string): boolean {
  const c = cnpjCharacters(value);
  if (c.length !== 14 || /^(.)\1{13}$/.test(c)) return false;
  return Number(c[12]) === checkDigit(c, 12) && Number(c[13]) === checkDigit(c, 13);
}

/** The message of a CNPJ field: none when empty or valid. */
export function cnpjError(value: string): string | undefined {
  const c = cnpjCharacters(value);
  if (c === "") return undefined;
  if (c.length < 14) return "Complete os 14 caracteres do CNPJ.";
  return isValidCnpj(c) ? undefined : "CNPJ inválido.";
}
