// Mounts the history screen alone, with the embedded catalog and a
// rectification handler that records the rows it is given.
import { mount } from "svelte";
import "../../../src/app.css";
import "$lib/host";
import type { HistoryEntry, SchemaContract } from "$lib/shapes";
import HistoryView from "$lib/views/HistoryView.svelte";

const rectified: string[] = [];
(window as unknown as { __rectified: string[] }).__rectified = rectified;
const schema = (await (await fetch("/report-schema.json")).json()) as SchemaContract;
mount(HistoryView, {
  target: document.getElementById("app")!,
  props: { schema, onrectify: (entry: HistoryEntry) => rectified.push(entry.id) },
});
