// Masking a field as it is typed without throwing the caret to the end: the
// caret stays after the same significant character (a digit, or a letter of a
// CNPJ) it followed before the mask was applied.

export type MaskedEdit = { text: string; caret: number };

function countBefore(text: string, end: number, significant: RegExp): number {
  let count = 0;
  for (let i = 0; i < end; i += 1) if (significant.test(text[i])) count += 1;
  return count;
}

function indexAfter(text: string, k: number, significant: RegExp): number {
  if (k <= 0) return 0;
  let seen = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (significant.test(text[i]) && ++seen === k) return i + 1;
  }
  return text.length;
}

/** The masked text and where its caret goes; a field without a caret position gets the end. */
export function maskEdit(
  text: string,
  caret: number | null,
  mask: (text: string) => string,
  significant: RegExp = /[0-9]/,
): MaskedEdit {
  const masked = mask(text);
  if (caret === null) return { text: masked, caret: masked.length };
  return { text: masked, caret: indexAfter(masked, countBefore(text, caret, significant), significant) };
}
