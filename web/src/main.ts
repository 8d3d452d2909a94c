// The stored-session question goes out first, before the rest of the page's
// code is evaluated (start-up.ts); its module and the few it needs, the
// bridge's included, are evaluated before the imports below.
import { startUpPause, storedSession } from "./start-up";
import { mount } from "svelte";
import "./app.css";
import AppRoot from "$lib/app/AppRoot.svelte";

// Mounted at once, so that the root's handlers (the forced sign-out's among
// them) are in place before any answer arrives.
const target = document.getElementById("app");
if (target) mount(AppRoot, { target, props: { storedSession, startUpPause } });
