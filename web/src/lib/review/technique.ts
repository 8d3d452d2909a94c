// The exam technique: the messages under each technique input, the equipment
// a physician may choose, list toggles, and the rows the final review shows.
import { isJsonObject, type JsonObject } from "./values";
import type { Equipment } from "../shapes/account";
import type { ExamTechnical, OptionItem, Report } from "../shapes/report-schema";
import type { Issue } from "../shapes/validation";

export const TECHNIQUE_ISSUE_KEYS = {
  indication: "technical.indication",
  indication_other: "technical.indication_other",
  route: "technical.route",
  transducer: "technical.transducer",
  equipment: "technical.equipment",
} as const;

/**
 * The technique inputs drawn, by the keys their issues name: the indication
 * when the report shows it, its free text once "other" is chosen, and the
 * routes, transducers and equipment always.
 */
export function drawnTechniqueKeys(report: Pick<Report, "technical_indication">, technique: unknown): Set<string> {
  const t: JsonObject = isJsonObject(technique) ? technique : {};
  const keys = new Set<string>([TECHNIQUE_ISSUE_KEYS.route, TECHNIQUE_ISSUE_KEYS.transducer, TECHNIQUE_ISSUE_KEYS.equipment]);
  if (report.technical_indication.visible) keys.add(TECHNIQUE_ISSUE_KEYS.indication);
  if (textOf(t.indication) === "other") keys.add(TECHNIQUE_ISSUE_KEYS.indication_other);
  return keys;
}

/** The id of a technique issue key's notes or errors block. */
export function techniqueMessageId(issueKey: string, block: "description" | "errors"): string {
  return `${issueKey.replaceAll(".", "-")}-${block}`;
}

export function techniqueMessages(issues: readonly Issue[] | undefined): { warnings: string[]; errors: string[] } {
  const texts = (severity: Issue["severity"]) => [...new Set((issues ?? []).filter((i) => i.severity === severity).map((i) => i.message))];
  return { warnings: texts("warning"), errors: texts("error") };
}

export function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

/** The list after one option was checked or unchecked. */
export function toggledList(current: unknown, value: string, checked: boolean): string[] {
  const list = textList(current);
  if (checked) return list.includes(value) ? list : [...list, value];
  return list.filter((item) => item !== value);
}

/** The equipment select's choices after "Sem equipamento informado": an archived current choice, then the active ones. */
export function equipmentChoices(equipment: readonly Pick<Equipment, "id" | "display_name" | "archived">[], current: unknown): OptionItem[] {
  const choices: OptionItem[] = [];
  const chosen = equipment.find((item) => item.id === current);
  if (chosen?.archived) choices.push({ value: chosen.id, label: `${chosen.display_name} (arquivado)` });
  for (const item of equipment) if (!item.archived) choices.push({ value: item.id, label: item.display_name });
  return choices;
}

const labelsOf = (values: unknown, options: readonly OptionItem[]) =>
  textList(values).map((value) => options.find((option) => option.value === value)?.label ?? value);

export function techniqueSummaryRows(
  technique: unknown,
  report: Pick<Report, "technical_indication">,
  technical: Pick<ExamTechnical, "routes" | "transducers">,
  equipment: readonly Pick<Equipment, "id" | "display_name">[],
  conclusionOverride: string | null,
): [string, string][] {
  const t: JsonObject = isJsonObject(technique) ? technique : {};
  const rows: [string, string][] = [];
  const indication = textOf(t.indication);
  if (indication.trim() !== "") {
    const other = textOf(t.indication_other).trim();
    const option = report.technical_indication.options.find((item) => item.value === indication);
    rows.push(["Indicação", indication === "other" && other !== "" ? other : (option?.label ?? indication)]);
  }
  const routes = labelsOf(t.route, technical.routes);
  if (routes.length > 0) rows.push(["Via", routes.join(" · ")]);
  const transducers = labelsOf(t.transducer, technical.transducers);
  if (transducers.length > 0) rows.push(["Transdutor", transducers.join(" · ")]);
  const device = equipment.find((item) => item.id === t.equipment_id);
  if (device) rows.push(["Equipamento", device.display_name]);
  const conclusion = conclusionOverride?.trim() ?? "";
  if (conclusion !== "") rows.push(["Conclusão", conclusion]);
  return rows;
}
