import { mount } from "svelte";
import "./app.css";
// Installs the bridge's channel entry point before anything else runs.
import "$lib/host";
import App from "./App.svelte";

const target = document.getElementById("app");
if (target) mount(App, { target });
