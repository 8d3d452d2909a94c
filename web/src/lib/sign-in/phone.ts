// The Brazilian mobile number of the sign-in screen: what is kept of what was
// typed or pasted, how it is shown, and where the caret goes after masking.

const NATIONAL_DIGITS = 11;

function digitsOf(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

/** The national digits of whatever the field holds; a pasted "+55" country code is dropped. */
export function phoneDigits(text: string): string {
  let digits = digitsOf(text);
  if (digits.length === 13 && digits.startsWith("55")) digits = digits.slice(2);
  return digits.slice(0, NATIONAL_DIGITS);
}

/** "(41) 99999-9999" as the digits arrive. */
export function phoneMask(digits: string): string {
  if (digits === "") return "";
  let masked = `(${digits.slice(0, 2)}`;
  if (digits.length > 2) masked += `) ${digits.slice(2, 7)}`;
  if (digits.length > 7) masked += `-${digits.slice(7)}`;
  return masked;
}

/** Two-digit area code without a leading 0, then a mobile number beginning with 9. */
export function isMobilePhone(phone: string): boolean {
  return /^[1-9][0-9]9[0-9]{8}$/.test(phone);
}

export function phoneE164(phone: string): string {
  return `+55${phone}`;
}

/** Index in `text` right after its k-th digit (0 when k is 0; the end when it has fewer). */
function afterDigit(text: string, k: number): number {
  if (k <= 0) return 0;
  let seen = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      seen += 1;
      if (seen === k) return i + 1;
    }
  }
  return text.length;
}

export type PhoneEdit = { phone: string; text: string; caret: number };

/**
 * One input event of the phone field: the field's raw text and caret (none
 * when the field reports no position) give the digits kept, the masked text
 * and the caret, which stays after the same digit the user was at.
 */
export function editPhone(text: string, caret: number | null): PhoneEdit {
  const before = caret === null ? text : text.slice(0, caret);
  let k = digitsOf(before).length;
  const all = digitsOf(text);
  if (all.length === 13 && all.startsWith("55")) k = Math.max(0, k - 2);
  const phone = phoneDigits(text);
  const masked = phoneMask(phone);
  return { phone, text: masked, caret: afterDigit(masked, k) };
}

/** The code field keeps only digits, at most six. */
export function codeDigits(text: string): string {
  return digitsOf(text).slice(0, 6);
}
