// The stored-session question goes out first, before the rest of the page's
// code is evaluated (start-up.ts); its module and the few it needs, the
// bridge's included, are evaluated before the imports below.
import { answeredOrPaused, storedSession } from "./start-up";
import { mount } from "svelte";
import "./app.css";
import AppRoot from "$lib/app/AppRoot.svelte";

const target = document.getElementById("app");
if (target) void answeredOrPaused.then(() => mount(AppRoot, { target, props: { storedSession } }));
