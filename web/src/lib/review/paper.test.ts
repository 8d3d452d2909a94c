import { describe, expect, it } from "vitest";
import {
  DEFAULT_LAYOUT,
  caretBeforeLine,
  caretOffset,
  conclusionSectionOffset,
  layoutStyle,
  lineAtOffset,
  lineKind,
  measurementParts,
  readTrainingLayout,
} from "./paper";

const FULL = { heading_alignment: "center", heading_underline: true, body_alignment: "justify", paragraph_spacing: "compact", heading_color: "black" };
const guide = (value: unknown) => JSON.stringify(value);

describe("readTrainingLayout", () => {
  it.each([
    ["absent", undefined],
    ["null", null],
    ["not JSON", "{layout"],
    ["an empty object", "{}"],
    ["an array", "[]"],
    ["version 2", guide({ training_version: 2, layout: FULL })],
    ["version as text", guide({ training_version: "1", layout: FULL })],
    ["a layout without heading_color", guide({ training_version: 1, layout: { ...FULL, heading_color: undefined } })],
    ["an invalid member", guide({ training_version: 1, layout: { ...FULL, heading_alignment: "right" } })],
    ["underline as text", guide({ training_version: 1, layout: { ...FULL, heading_underline: "true" } })],
  ])("%s gives every default", (_, text) => {
    expect(readTrainingLayout(text)).toEqual(DEFAULT_LAYOUT);
  });

  it("takes a complete layout and ignores further members", () => {
    expect(readTrainingLayout(guide({ training_version: 1, layout: { ...FULL, font: "x" }, other: 1 }))).toEqual(FULL);
  });

  it("gives the style properties", () => {
    expect(layoutStyle(readTrainingLayout(null))).toEqual({
      "--training-align": "left",
      "--training-underline": "none",
      "--training-color": "#193457",
      "--training-body": "left",
      "--training-line": "1.55",
    });
    expect(layoutStyle(FULL as never)).toMatchObject({ "--training-underline": "underline", "--training-color": "#111827", "--training-line": "1.35" });
  });
});

describe("lineKind", () => {
  it.each([
    ["", "space"],
    ["   \t ", "space"],
    ["- Fígado: normal", "list"],
    ["• item", "list"],
    ["1. Fígado", "list"],
    ["  12. Baço", "list"],
    ["-Fígado", "paragraph"],
    ["1.Fígado", "paragraph"],
    ["Fígado: normal", "measurement"],
    ["Útero: 7,0 x 4,0 cm", "measurement"],
    ["Hora: 10:30", "measurement"],
    ["Fígado:", "heading"],
    ["Impressão:", "heading"],
    ["  Impressão:  ", "heading"],
    ["um dois tres quatro cinco seis:", "heading"],
    ["um dois tres quatro cinco seis sete:", "paragraph"],
    ["FÍGADO", "heading"],
    ["ÚTERO E ANEXOS 2", "heading"],
    ["12345", "paragraph"],
    ["Fígado de dimensões normais.", "paragraph"],
    ["A".repeat(100), "heading"],
    ["A".repeat(101), "paragraph"],
    [`${"É".repeat(99)}:`, "heading"],
    ["CONCLUSÃO: NORMAL", "measurement"],
  ])("%j is %s", (line, kind) => {
    expect(lineKind(line)).toBe(kind);
  });

  it("splits a measurement at the first colon", () => {
    expect(measurementParts("Útero: 7,0: x")).toEqual({ label: "Útero:", rest: " 7,0: x" });
  });
});

describe("conclusionSectionOffset", () => {
  it.each([
    ["CONCLUSÃO:", 0],
    ["Fígado: normal\nconclusão:\nNormal.", 15],
    ["A\nImpressão diagnóstica:", 2],
    ["A\nIMPRESSÃO DIAGNÓSTICA:\nCONCLUSÃO:", 2],
    ["Conclusão: normal", null],
    ["A\n CONCLUSÃO:", null],
    ["A\nCONCLUSÃO", null],
    ["", null],
  ])("%j gives %s", (text, offset) => {
    expect(conclusionSectionOffset(text)).toBe(offset);
  });
});

describe("caret offsets", () => {
  const lines = ["Fígado: normal", "", "😀 ok"];
  it.each([
    [0, 0, 0],
    [0, 3, 3],
    [1, 0, 15],
    [2, 2, 18],
  ])("line %i at %i gives %i", (line, within, offset) => {
    expect(caretOffset(lines, line, within)).toBe(offset);
  });

  it("counts UTF-16 units and never passes the text's end", () => {
    expect(caretBeforeLine(lines, 3)).toBe(lines.join("\n").length);
    expect(caretBeforeLine(lines, 2)).toBe(16);
    expect(lineAtOffset("a\nb\nc", 2)).toBe(1);
    expect(lineAtOffset("a\nb\nc", 1)).toBe(0);
    expect(lineAtOffset("a\nb", 99)).toBe(1);
  });
});
