// The stored-session question goes out first, before the rest of the page's
// code is evaluated (start-up.ts); its module and the few it needs, the
// bridge's included, are evaluated before the imports below.
import { readyOrPaused, storedSession } from "./start-up";
import { mount } from "svelte";
import "./app.css";
import { askFirstLoad } from "$lib/app/first-answer";
import AppRoot from "$lib/app/AppRoot.svelte";
import { getMe, getReportSchema } from "$lib/commands/session";

const firstLoad = askFirstLoad(storedSession, {
  getMe,
  getReportSchema,
  screens: () => import("$lib/app/SignedInScreens.svelte"),
});
const target = document.getElementById("app");
if (target) {
  void readyOrPaused(firstLoad.ready).then(() =>
    mount(AppRoot, { target, props: { storedSession, firstLoad: firstLoad.answers } }),
  );
}
