import { mount } from "svelte";
import "./app.css";
// Installs the bridge's channel entry point before anything else runs.
import "$lib/host";
import AppRoot from "$lib/app/AppRoot.svelte";
import StandIn from "./App.svelte";

// "#/view/<Name>" opens one screen by itself, outside the gates, for the
// browser suites that have not moved to the shell yet; the window never
// navigates there.
const target = document.getElementById("app");
if (target) mount(location.hash.startsWith("#/view/") ? StandIn : AppRoot, { target });
