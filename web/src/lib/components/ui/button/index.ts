export { default as Button, buttonClass, type ButtonVariant, type ButtonSize } from "./button.svelte";
