// How a row of the report history reads.
import type { HistoryEntry, SchemaContract } from "../shapes";

const RECTIFICATION_LABELS: Record<string, string> = {
  adendo: "Adendo",
  correcao: "Correção",
  retratacao: "Retratação",
};

export function rectificationLabel(kind: string): string {
  return Object.hasOwn(RECTIFICATION_LABELS, kind) ? RECTIFICATION_LABELS[kind] : "Retificação";
}

// Issued reports are dated where the physicians work, whatever the machine's zone.
const ISSUED_AT = new Intl.DateTimeFormat("pt-BR", {
  dateStyle: "medium",
  timeStyle: "short",
  timeZone: "America/Sao_Paulo",
});

export function issuedAt(createdAt: string | null): string {
  if (createdAt === null) return "Data indisponível";
  const at = new Date(createdAt);
  return Number.isNaN(at.getTime()) ? "Data indisponível" : ISSUED_AT.format(at);
}

/** The catalog's title of a report kind; "Laudo" when the kind is missing or unknown. */
export function reportKindTitle(schema: Pick<SchemaContract, "reports"> | undefined, kind: string | null): string {
  if (kind === null) return "Laudo";
  return schema?.reports.find((report) => report.report_kind === kind)?.title ?? "Laudo";
}

/** The second line of a row: gestational age, date and, for a rectification, its kind. */
export function historyRowDetail(entry: Pick<HistoryEntry, "ga_display" | "created_at" | "rectification">): string {
  const parts = [entry.ga_display ?? "IG não informada", issuedAt(entry.created_at)];
  if (entry.rectification !== null) parts.push(rectificationLabel(entry.rectification));
  return parts.join(" · ");
}
