import { DropdownMenu as DropdownMenuPrimitive } from "bits-ui";

// The plain item is its own module so that screens that only need radio
// items do not carry it.
export const DropdownMenu = DropdownMenuPrimitive.Root;
export const DropdownMenuTrigger = DropdownMenuPrimitive.Trigger;
export const DropdownMenuGroup = DropdownMenuPrimitive.Group;
export const DropdownMenuRadioGroup = DropdownMenuPrimitive.RadioGroup;
export { default as DropdownMenuContent } from "./dropdown-menu-content.svelte";
export { default as DropdownMenuLabel } from "./dropdown-menu-label.svelte";
export { default as DropdownMenuSeparator } from "./dropdown-menu-separator.svelte";
export { default as DropdownMenuRadioItem } from "./dropdown-menu-radio-item.svelte";
export { default as DropdownMenuCheckboxItem } from "./dropdown-menu-checkbox-item.svelte";
