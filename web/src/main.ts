import { mount, unmount, type Component } from "svelte";
import "./app.css";
// Installs the bridge's channel entry point before anything else runs.
import "$lib/host";
import AppRoot from "$lib/app/AppRoot.svelte";
import StandIn from "./App.svelte";

// "#/view/<Name>" opens one screen by itself, outside the gates, for the
// browser suites that have not moved to the shell yet; the window never
// navigates there.
const target = document.getElementById("app");
let shown: { root: Component; instance: Record<string, unknown> } | null = null;

function show(): void {
  const root = location.hash.startsWith("#/view/") ? StandIn : AppRoot;
  if (!target || shown?.root === root) return;
  if (shown) void unmount(shown.instance);
  shown = { root, instance: mount(root, { target }) };
}

window.addEventListener("hashchange", show);
show();
