import type { ClassValue } from "svelte/elements";

/** The component's own classes, then the caller's, for the class attribute (which joins them like clsx). */
export function cn(...classes: (ClassValue | null | undefined)[]): ClassValue {
  return classes;
}
