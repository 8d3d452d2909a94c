// Searches over the catalog, accents and case ignored.
import type { PathologyTemplate, Report, SchemaContract } from "../shapes/report-schema";

export function normalizeSearchText(text: string): string {
  return text.normalize("NFD").replace(/\p{Diacritic}/gu, "").trim().toLocaleLowerCase("pt-BR");
}

export function pathologyTemplatesForKind(schema: SchemaContract, reportKind: string): PathologyTemplate[] {
  return schema.pathology_catalog.templates.filter(
    (template) => !template.deprecated && template.report_kinds.includes(reportKind),
  );
}

/** The whole query as one run of characters. */
export function searchPathologyTemplates(templates: readonly PathologyTemplate[], query: string): PathologyTemplate[] {
  const needle = normalizeSearchText(query);
  if (needle === "") return [...templates];
  return templates.filter((template) =>
    normalizeSearchText([template.label, template.category, ...template.search_terms].join(" ")).includes(needle),
  );
}

type SearchableField = { key: string; label?: unknown; help?: unknown };

export function searchFields<F extends SearchableField>(fields: readonly F[], query: string): F[] {
  const needle = normalizeSearchText(query);
  if (needle === "") return [...fields];
  return fields.filter((field) =>
    [field.key, field.label, field.help].some(
      (text) => typeof text === "string" && normalizeSearchText(text).includes(needle),
    ),
  );
}

/** The picker's filter: every word of the query occurs in the title. */
export function filterReportsByTitle<R extends Pick<Report, "title">>(reports: readonly R[], query: string): R[] {
  const words = normalizeSearchText(query).split(/\s+/).filter((word) => word !== "");
  if (words.length === 0) return [...reports];
  return reports.filter((report) => {
    const title = normalizeSearchText(report.title);
    return words.every((word) => title.includes(word));
  });
}
