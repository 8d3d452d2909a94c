// Mounts the review screen alone in structured mode: a report of the kind in
// `?kind=`, for a known patient, with the clinical values of `?values=` (JSON).
// Reference choices are recorded in `window.__references`.
import { mount } from "svelte";
import "../../../src/app.css";
import "$lib/host";
import { getMe } from "$lib/commands/commands";
import { buildDraft } from "$lib/review/draft";
import type { SchemaContract } from "$lib/shapes";
import { PATIENT } from "$lib/testing/fixtures";
import ReviewView from "$lib/views/ReviewView.svelte";

const w = window as unknown as { __references: [string, string][] };
w.__references = [];
const schema = (await (await fetch("/report-schema.json")).json()) as SchemaContract;
const query = new URLSearchParams(location.search);
const kind = query.get("kind") ?? "obstetrico2_tri";
const profile = await getMe();
const seed = buildDraft(schema, kind, PATIENT, profile.reference_preferences, null, null);
seed.extracted = { ...seed.extracted, ...JSON.parse(query.get("values") ?? "{}") };
mount(ReviewView, {
  target: document.getElementById("app")!,
  props: {
    seed,
    schema,
    profile,
    onback: () => {},
    onreference: async (key: string, value: string) => {
      w.__references.push([key, value]);
    },
  },
});
