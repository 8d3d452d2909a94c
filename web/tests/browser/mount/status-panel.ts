// Mounts one status panel as the address describes:
// "?status=<state>[&message=<text>][&empty=<text>][&retry]". With "retry", the
// panel gets a retry action whose presses are counted on `window.__retries`.
import { mount } from "svelte";
import "../../../src/app.css";
import StatusPanel from "$lib/components/StatusPanel.svelte";

const query = new URLSearchParams(location.search);
const counted = window as unknown as { __retries: number };
counted.__retries = 0;
const main = document.createElement("main");
main.className = "mx-auto max-w-3xl p-8";
document.getElementById("app")!.append(main);
mount(StatusPanel, {
  target: main,
  props: {
    status: query.get("status") ?? "",
    message: query.get("message"),
    ...(query.has("empty") ? { emptyMessage: query.get("empty")! } : {}),
    retry: query.has("retry") ? () => (counted.__retries += 1) : undefined,
  },
});
