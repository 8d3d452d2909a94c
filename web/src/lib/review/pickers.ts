// What the add-information and pathology pickers list, and the conclusion a
// chosen pathology template makes.
import { searchFields, searchPathologyTemplates } from "./search";
import type { Field, Group, PathologyTemplate } from "../shapes/report-schema";

export type FieldSection = { group: Group; fields: Field[] };

/** The addable fields that match the query, under their groups; groups without any are left out. */
export function addableFieldSections(
  groups: readonly Group[],
  fields: ReadonlyMap<string, Field>,
  isAddable: (key: string) => boolean,
  query: string,
): FieldSection[] {
  return groups
    .map((group) => {
      const candidates = group.field_keys.map((key) => fields.get(key)).filter((field): field is Field => field !== undefined && isAddable(field.key));
      return { group, fields: searchFields(candidates, query) };
    })
    .filter((section) => section.fields.length > 0);
}

export type TemplateSection = { category: string; templates: PathologyTemplate[] };

const collator = new Intl.Collator("pt-BR");

/** The matching templates by category, categories and labels in Brazilian order. */
export function groupPathologyTemplates(templates: readonly PathologyTemplate[], query: string): TemplateSection[] {
  const byCategory = new Map<string, PathologyTemplate[]>();
  for (const template of searchPathologyTemplates(templates, query)) {
    const list = byCategory.get(template.category);
    if (list) list.push(template);
    else byCategory.set(template.category, [template]);
  }
  return [...byCategory]
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([category, list]) => ({ category, templates: list.sort((a, b) => collator.compare(a.label, b.label)) }));
}

/** The conclusion with the template's text after it, on its own line. */
export function conclusionWithTemplate(conclusion: string | null, template: Pick<PathologyTemplate, "description_template">): string {
  return [conclusion?.trim() ?? "", template.description_template.trim()].filter((text) => text !== "").join("\n");
}
