export { default as Alert } from "./alert.svelte";
export { default as AlertTitle } from "./alert-title.svelte";
export { default as AlertDescription } from "./alert-description.svelte";
