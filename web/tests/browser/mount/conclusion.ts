// Mounts the conclusion panel alone (structured mode unless "?builder"), for
// the dictation client's browser tests.
import { mount } from "svelte";
import "../../../src/app.css";
import "$lib/host";
import ConclusionHarness from "./ConclusionHarness.svelte";

mount(ConclusionHarness, { target: document.getElementById("app")! });
