import { describe, expect, it } from "vitest";
import { equipmentChoices, techniqueMessageId, techniqueMessages, techniqueSummaryRows, toggledList } from "./technique";
import type { Issue } from "../shapes/validation";

const report = {
  technical_indication: {
    visible: true,
    required: false,
    label: "Indicação clínica",
    help: "",
    default_value: null,
    options: [
      { value: "growth", label: "Crescimento", detail: null },
      { value: "other", label: "Outro", detail: null },
    ],
  },
};
const technical = {
  routes: [{ value: "transabdominal", label: "Transabdominal", detail: null }],
  transducers: [
    { value: "convexo", label: "Convexo", detail: null },
    { value: "linear", label: "Linear", detail: null },
  ],
};
const equipment = [
  { id: "a", display_name: "Aparelho A", archived: true },
  { id: "b", display_name: "Aparelho B", archived: false },
  { id: "c", display_name: "Aparelho C", archived: false },
];

describe("technique", () => {
  it.each<[Record<string, unknown>, string | null, [string, string][]]>([
    [{}, null, []],
    [
      { indication: "growth", route: ["transabdominal", "gone"], transducer: ["linear", "convexo"], equipment_id: "a" },
      "  Normal.  ",
      [
        ["Indicação", "Crescimento"],
        ["Via", "Transabdominal · gone"],
        ["Transdutor", "Linear · Convexo"],
        ["Equipamento", "Aparelho A"],
        ["Conclusão", "Normal."],
      ],
    ],
    [{ indication: "other", indication_other: "  Dor  " }, null, [["Indicação", "Dor"]]],
    [{ indication: "other", indication_other: "  " }, null, [["Indicação", "Outro"]]],
    [{ indication: "retired", route: [] }, "", [["Indicação", "retired"]]],
  ])("summary of %j", (t, conclusion, rows) => {
    expect(techniqueSummaryRows(t, report, technical, equipment, conclusion)).toEqual(rows);
  });

  it("offers an archived equipment only while it is the choice", () => {
    expect(equipmentChoices(equipment, "a").map((o) => o.label)).toEqual(["Aparelho A (arquivado)", "Aparelho B", "Aparelho C"]);
    expect(equipmentChoices(equipment, "b").map((o) => o.label)).toEqual(["Aparelho B", "Aparelho C"]);
  });

  it("toggles a value once and drops non-text elements", () => {
    expect(toggledList(["x", 3], "y", true)).toEqual(["x", "y"]);
    expect(toggledList(["x", "y"], "y", true)).toEqual(["x", "y"]);
    expect(toggledList(["x"], "x", false)).toEqual([]);
    expect(toggledList(undefined, "x", true)).toEqual(["x"]);
  });

  it("splits a key's messages by severity, each once", () => {
    const issue = (severity: Issue["severity"], message: string) => ({ severity, message }) as Issue;
    expect(techniqueMessages([issue("error", "E"), issue("error", "E"), issue("warning", "W"), issue("info", "I")])).toEqual({ warnings: ["W"], errors: ["E"] });
    expect(techniqueMessageId("technical.indication_other", "errors")).toBe("technical-indication_other-errors");
  });
});
