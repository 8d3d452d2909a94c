// Unicode White_Space, which differs from JavaScript's \s (U+0085 in, U+FEFF out).
const WHITE_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const RUNS = new RegExp(`[${WHITE_SPACE}]+`, "u");
const EDGES = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, "gu");

/** The first three words of a name. */
export function shortName(name: string): string {
  const trimmed = name.replace(EDGES, "");
  return trimmed === "" ? "" : trimmed.split(RUNS).slice(0, 3).join(" ");
}
