// The service's calculation result (`fmf`) projected into small annotations
// beside the form's fields and groups, and into the sections of the results
// panel. Every member is read defensively: the object comes from the service
// unchecked, and a member of the wrong kind counts as absent.
import { formatIsoDate } from "../formats/dates";
import { isJsonObject, sameJson, type JsonObject } from "./values";

export type Annotation =
  | { kind: "percentile" | "classification" | "information" | "limitation"; text: string }
  | { kind: "labeled_value"; label: string; value: string };

export type FmfProjection = { fields: Record<string, Annotation[]>; groups: Record<string, Annotation[]> };

export type ResultsRow = { label: string; value: string };
export type ResultsSection = { title: string; rows: ResultsRow[]; notes: string[]; warnings: string[] };

/** A non-blank text, trimmed. */
function textOf(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}
function objectOf(value: unknown): JsonObject | undefined {
  return isJsonObject(value) ? value : undefined;
}
function numberOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}
function textsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.flatMap((item) => textOf(item) ?? []) : [];
}

const UP_TO_TWO_DECIMALS = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });
const NO_DECIMALS = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 0 });

function decimal(value: unknown): string | undefined {
  const n = numberOf(value);
  return n === undefined ? undefined : UP_TO_TWO_DECIMALS.format(n);
}
function millimetres(value: unknown): string | undefined {
  const n = decimal(value);
  return n === undefined ? undefined : `${n} mm`;
}

class Annotations {
  readonly projection: FmfProjection = { fields: {}, groups: {} };

  private add(target: Record<string, Annotation[]>, key: string, annotation: Annotation): void {
    const list = (target[key] ??= []);
    if (!list.some((item) => sameJson(item, annotation))) list.push(annotation);
  }

  text(scope: "fields" | "groups", key: string, kind: Exclude<Annotation["kind"], "labeled_value">, value: unknown): void {
    const text = textOf(value);
    if (text !== undefined) this.add(this.projection[scope], key, { kind, text });
  }

  labeled(scope: "fields" | "groups", key: string, label: string | undefined, value: string | undefined): void {
    if (label !== undefined && value !== undefined) this.add(this.projection[scope], key, { kind: "labeled_value", label, value });
  }
}

const BIOMETRY = ["bpd", "hc", "ac", "fl"] as const;
const MORPHOLOGY = [
  ["cerebelo_tcd_mm", "cerebelo_description"],
  ["cisterna_magna_mm", "cisterna_magna_description"],
  ["atrio_ventricular_mm", "atrio_ventricular_description"],
] as const;
const DOPPLER = [
  ["uterine_right", "ip_uterina_d"],
  ["uterine_left", "ip_uterina_e"],
  ["umbilical", "ip_umbilical"],
  ["mca", "ip_acm"],
  ["ductus_venosus", "ip_ducto_venoso"],
] as const;

export function projectFmfAnnotations(fmf: JsonObject | null | undefined): FmfProjection {
  const out = new Annotations();
  const root = objectOf(fmf);
  if (!root) return out.projection;

  for (const key of BIOMETRY) {
    const item = objectOf(root[key]);
    if (!item) continue;
    if (textOf(item.out_of_range) !== undefined) out.text("fields", key, "limitation", item.out_of_range);
    else {
      out.text("fields", key, "percentile", item.percentile_label);
      out.text("fields", key, "classification", item.classification);
    }
  }

  const t1 = objectOf(root.trimester1);
  const crl = objectOf(t1?.crl);
  if (crl) {
    out.labeled("fields", "crl", "IG pelo CCN", textOf(crl.ga_by_crl_display));
    out.text("fields", "crl", "limitation", crl.out_of_range);
  }
  out.text("fields", "ys_mm", "information", t1?.ys_reference_note);
  const nt = objectOf(t1?.nt);
  if (nt) {
    out.text("fields", "tn_mm", "classification", nt.description);
    if (nt.p95_display_suppressed !== true) out.labeled("fields", "tn_mm", "p95", millimetres(nt.p95_mm));
    out.labeled("fields", "tn_mm", "Encaminhamento a partir de", millimetres(nt.referral_threshold_mm));
    out.text("fields", "tn_mm", "limitation", nt.out_of_range);
  }
  out.text("groups", "fmf_screening", "classification", t1?.osso_nasal);

  const morphology = objectOf(root.morphology2);
  for (const [field, member] of MORPHOLOGY) out.text("fields", field, "information", morphology?.[member]);

  const doppler = objectOf(root.doppler);
  for (const [member, field] of DOPPLER) {
    const vessel = objectOf(doppler?.[member]);
    if (!vessel) continue;
    const communication = objectOf(vessel.communication);
    out.text("fields", field, "classification", communication?.classification);
    out.text("fields", field, "information", communication?.interpretation);
    out.text("fields", field, "information", communication?.recommendation);
    out.text("fields", field, "limitation", communication?.limitation);
    out.text("fields", field, "percentile", vessel.percentile_label);
    out.text("fields", field, "limitation", vessel.out_of_range);
    out.text("fields", field, "limitation", vessel.compatibility_warning);
  }

  const fluid = objectOf(root.la_classification);
  if (fluid) {
    const [scope, key]: ["fields" | "groups", string] =
      fluid.method_used === "single_deepest_pocket"
        ? ["fields", "mbv_mm"]
        : fluid.method_used === "amniotic_fluid_index"
          ? ["fields", "ila"]
          : ["groups", "amniotic_fluid"];
    out.text(scope, key, "classification", fluid.label);
    const display = textOf(fluid.value_used_display);
    const unit = textOf(fluid.value_used_unit);
    out.labeled(scope, key, textOf(fluid.method_label), display !== undefined && unit !== undefined ? `${display} ${unit}` : undefined);
    out.text(scope, key, "limitation", fluid.fallback_reason);
  }

  out.text("groups", "placenta", "classification", root.placenta_classificacao);
  return out.projection;
}

class SectionBuilder {
  readonly section: ResultsSection;
  constructor(title: string) {
    this.section = { title, rows: [], notes: [], warnings: [] };
  }
  row(label: string | undefined, value: string | undefined): void {
    if (label !== undefined && value !== undefined) this.section.rows.push({ label, value });
  }
  note(value: unknown): void {
    const text = textOf(value);
    if (text !== undefined && !this.section.notes.includes(text)) this.section.notes.push(text);
  }
  notes(list: unknown): void {
    for (const text of textsOf(list)) this.note(text);
  }
  warning(value: unknown): void {
    const text = textOf(value);
    if (text !== undefined && !this.section.warnings.includes(text)) this.section.warnings.push(text);
  }
  get kept(): boolean {
    return this.section.rows.length + this.section.notes.length + this.section.warnings.length > 0;
  }
}

function dating(root: JsonObject): SectionBuilder {
  const s = new SectionBuilder("Datação");
  s.row("Idade gestacional determinada para o exame", textOf(root.ga_display));
  s.row("Equivalência de tamanho", textOf(root.ga_by_biometry_display));
  s.note(root.ga_by_biometry_note);
  s.row("Pela DUM", textOf(root.ga_by_lmp_display));
  const dpp = textOf(root.dpp_iso);
  if (dpp !== undefined) s.row("Data provável do parto", formatIsoDate(dpp, dpp));
  else s.warning(root.dpp_unavailable_reason);
  const t1 = objectOf(root.trimester1);
  const adopted = objectOf(t1?.dating);
  s.row("Datação adotada", textOf(adopted?.source_label));
  s.note(adopted?.description);
  s.note(adopted?.reference);
  s.notes(t1?.notes);
  return s;
}

function estimatedWeight(efw: JsonObject): SectionBuilder {
  const s = new SectionBuilder("Peso fetal estimado");
  const grams = numberOf(efw.efw_grams);
  s.row("Peso calculado", grams === undefined ? undefined : `${NO_DECIMALS.format(grams)} g`);
  if (textOf(efw.out_of_range) === undefined) {
    s.row("Percentil", textOf(efw.percentile_label));
    s.row("Classificação", textOf(efw.classification));
  }
  s.warning(efw.out_of_range);
  s.note(efw.reference);
  return s;
}

function growth(root: JsonObject): SectionBuilder {
  const s = new SectionBuilder("Crescimento fetal");
  const adequacy = objectOf(root.growth_adequacy);
  const fgr = objectOf(root.fgr);
  s.row("Adequação", textOf(adequacy?.label));
  s.note(adequacy?.description);
  s.row("Avaliação de restrição", textOf(fgr?.label));
  s.notes(fgr?.criteria_met);
  s.note(fgr?.missing_description);
  s.notes(fgr?.caveats);
  return s;
}

function dopplerSummary(doppler: JsonObject): SectionBuilder {
  const s = new SectionBuilder("Síntese do Doppler");
  const mean = objectOf(doppler.uterine_mean);
  if (numberOf(mean?.measured_pi) !== undefined)
    s.row(textOf(mean?.label) ?? "IP médio das artérias uterinas", decimal(mean?.measured_pi));
  const communication = objectOf(mean?.communication);
  s.note(communication?.classification);
  s.note(communication?.interpretation);
  s.note(communication?.recommendation);
  s.warning(communication?.limitation);
  s.note(mean?.percentile_label);
  s.warning(mean?.out_of_range);
  s.warning(mean?.compatibility_warning);
  const cpr = objectOf(doppler.cpr);
  s.row("Relação cerebroplacentária", textOf(cpr?.value_display) ?? decimal(cpr?.value));
  s.note(cpr?.description);
  s.row("Incisura uterina", textOf(doppler.uterine_notch));
  s.note(doppler.summary);
  return s;
}

function referencesAndLimits(root: JsonObject): SectionBuilder {
  const s = new SectionBuilder("Referências e limites");
  for (const reference of Array.isArray(root.references) ? root.references : []) {
    const item = objectOf(reference);
    if (!item) continue;
    s.row(textOf(item.module), textOf(item.choice));
    s.note(item.citation);
  }
  const boundaries = textsOf(root.boundaries);
  if (boundaries.length > 0) s.note(`O laudo não avalia: ${boundaries.join(" · ")}`);
  return s;
}

/** The results panel's sections, in order, each kept only when it has something to show. */
export function resultsSections(fmf: JsonObject | null | undefined): ResultsSection[] {
  const root = objectOf(fmf);
  if (!root) return [];
  const efw = objectOf(root.efw);
  const doppler = objectOf(root.doppler);
  const builders = [
    dating(root),
    efw ? estimatedWeight(efw) : undefined,
    growth(root),
    doppler ? dopplerSummary(doppler) : undefined,
    referencesAndLimits(root),
  ];
  return builders.flatMap((builder) => (builder?.kept ? [builder.section] : []));
}

/** The general warnings of a result, shown under its sections. */
export function resultsWarnings(fmf: JsonObject | null | undefined): string[] {
  return [...new Set(textsOf(objectOf(fmf)?.warnings))];
}
