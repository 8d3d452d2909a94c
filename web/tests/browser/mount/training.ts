// Mounts the training screen alone, with the embedded catalog, for the
// screen's browser tests.
import { mount } from "svelte";
import "../../../src/app.css";
import "$lib/host";
import type { SchemaContract } from "$lib/shapes";
import TrainingView from "$lib/views/TrainingView.svelte";

const schema = (await (await fetch("/report-schema.json")).json()) as SchemaContract;
mount(TrainingView, { target: document.getElementById("app")!, props: { schema } });
