// Mounts the review screen alone with a draft the address describes:
// "?kind=<report kind>&mode=editor|structured&patient=<JSON of a Patient>"
// (no patient: the placeholder resolved at the check). The screen's calls to
// `onnavigate`, `onback` and `onattachments` are recorded on `window.__review`.
import { mount } from "svelte";
import "../../../src/app.css";
import "$lib/host";
import { getMe } from "$lib/commands/commands";
import { buildDraft, placeholderPatient } from "$lib/review/draft";
import type { Patient, SchemaContract, StagedFileView } from "$lib/shapes";
import ReviewView from "$lib/views/ReviewView.svelte";

const recorded = { navigated: [] as string[], back: 0, attachments: [] as StagedFileView[][] };
(window as unknown as { __review: typeof recorded }).__review = recorded;

const query = new URLSearchParams(location.search);
const schema = (await (await fetch("/report-schema.json")).json()) as SchemaContract;
const patientText = query.get("patient");
const patient = patientText ? (JSON.parse(patientText) as Patient) : placeholderPatient();
const seed = buildDraft(schema, query.get("kind") ?? schema.reports[0].report_kind, patient, {}, null, null);
if (query.get("mode") === "editor") seed.context = { ...seed.context, document_body: "" };
const profile = await getMe();
mount(ReviewView, {
  target: document.getElementById("app")!,
  props: {
    seed,
    schema,
    profile,
    onback: () => (recorded.back += 1),
    onnavigate: (route: string) => recorded.navigated.push(route),
    onattachments: (files: StagedFileView[]) => recorded.attachments.push(files),
  },
});
