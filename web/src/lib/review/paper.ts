// The paper editor's rules: how one line of the plain-text report is shown,
// where the conclusion section starts, the layout learned from the
// physician's samples, and caret offsets counted in UTF-16 code units (the
// unit dictation inserts at).

export type LineKind = "heading" | "list" | "measurement" | "paragraph" | "space";

export type TrainingLayout = {
  heading_alignment: "left" | "center";
  heading_underline: boolean;
  body_alignment: "left" | "justify";
  paragraph_spacing: "compact" | "normal";
  heading_color: "black" | "blue";
};

export const DEFAULT_LAYOUT: Readonly<TrainingLayout> = Object.freeze({
  heading_alignment: "left",
  heading_underline: false,
  body_alignment: "left",
  paragraph_spacing: "normal",
  heading_color: "blue",
});

const ALLOWED: { [K in keyof TrainingLayout]: readonly TrainingLayout[K][] } = {
  heading_alignment: ["left", "center"],
  heading_underline: [true, false],
  body_alignment: ["left", "justify"],
  paragraph_spacing: ["compact", "normal"],
  heading_color: ["black", "blue"],
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The guide's layout when it carries a complete, valid one; otherwise every member's default. */
export function readTrainingLayout(styleGuide: string | null | undefined): TrainingLayout {
  if (typeof styleGuide !== "string") return { ...DEFAULT_LAYOUT };
  let guide: unknown;
  try {
    guide = JSON.parse(styleGuide);
  } catch {
    return { ...DEFAULT_LAYOUT };
  }
  if (!isObject(guide) || guide.training_version !== 1 || !isObject(guide.layout)) return { ...DEFAULT_LAYOUT };
  const layout = guide.layout;
  const read: Partial<Record<keyof TrainingLayout, unknown>> = {};
  for (const key of Object.keys(ALLOWED) as (keyof TrainingLayout)[]) {
    if (!(ALLOWED[key] as readonly unknown[]).includes(layout[key])) return { ...DEFAULT_LAYOUT };
    read[key] = layout[key];
  }
  return read as TrainingLayout;
}

/** The editor block's style properties for a layout. */
export function layoutStyle(layout: TrainingLayout): Record<string, string> {
  return {
    "--training-align": layout.heading_alignment,
    "--training-underline": layout.heading_underline ? "underline" : "none",
    "--training-color": layout.heading_color === "black" ? "#111827" : "#193457",
    "--training-body": layout.body_alignment,
    "--training-line": layout.paragraph_spacing === "compact" ? "1.35" : "1.55",
  };
}

const LIST_START = /^(?:- |• |[0-9]+\. )/;
const LETTER = /\p{L}/u;

export function lineKind(line: string): LineKind {
  const trimmed = line.trim();
  if (trimmed === "") return "space";
  if (LIST_START.test(trimmed)) return "list";
  if (trimmed.includes(":") && !trimmed.endsWith(":")) return "measurement";
  if ([...trimmed].length <= 100) {
    const words = trimmed.split(/\s+/u).length;
    if (trimmed.endsWith(":") && words <= 6) return "heading";
    if (LETTER.test(trimmed) && trimmed === trimmed.toUpperCase()) return "heading";
  }
  return "paragraph";
}

/** The bold label of a measurement line (up to and including the first ":") and the rest. */
export function measurementParts(line: string): { label: string; rest: string } {
  const colon = line.indexOf(":");
  return { label: line.slice(0, colon + 1), rest: line.slice(colon + 1) };
}

const CONCLUSION_LINE = /(^|\n)(?:CONCLUSÃO|IMPRESSÃO DIAGNÓSTICA):(?=\n|$)/iu;

/** Where the line that opens the conclusion section starts, or null. */
export function conclusionSectionOffset(text: string): number | null {
  const match = CONCLUSION_LINE.exec(text);
  return match ? match.index + match[1].length : null;
}

/** The caret offset in the whole text, from the lines and a position within them. */
export function caretOffset(lines: readonly string[], line: number, offsetInLine: number): number {
  let offset = 0;
  for (let i = 0; i < Math.min(line, lines.length); i += 1) offset += lines[i].length + 1;
  return offset + offsetInLine;
}

/** The caret when the selection sits on the surface itself, before its `child`-th line. */
export function caretBeforeLine(lines: readonly string[], child: number): number {
  const total = lines.join("\n").length;
  return Math.min(caretOffset(lines, child, 0), total);
}

/** The index of the line that holds the character at `offset`. */
export function lineAtOffset(text: string, offset: number): number {
  let count = 0;
  for (let i = 0; i < Math.min(offset, text.length); i += 1) if (text.charCodeAt(i) === 10) count += 1;
  return count;
}
