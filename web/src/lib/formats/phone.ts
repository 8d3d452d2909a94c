// Brazilian telephone numbers, fixed or mobile: an area code and eight or nine
// digits. A pasted "+55" country code is dropped.

/** The national digits of a typed or pasted number, at most 11. */
export function phoneNumberDigits(value: string): string {
  let digits = value.replace(/[^0-9]/g, "");
  if (digits.length > 11 && digits.startsWith("55")) digits = digits.slice(2);
  return digits.slice(0, 11);
}

/** "(11) 3333-4444" for a fixed line, "(11) 93333-4444" for a mobile, growing as it is typed. */
export function phoneNumberMask(value: string): string {
  const d = phoneNumberDigits(value);
  if (d === "") return "";
  if (d.length <= 2) return `(${d}`;
  const local = d.slice(2);
  const split = local.length > 8 ? 5 : 4;
  return local.length > split ? `(${d.slice(0, 2)}) ${local.slice(0, split)}-${local.slice(split)}` : `(${d.slice(0, 2)}) ${local}`;
}
