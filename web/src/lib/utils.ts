import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/**
 * The component's own classes, then the caller's: where two utilities set the
 * same property (`px-4` and `px-2`, `bg-primary` and `bg-card`) the later one
 * wins, so a caller's class really overrides the kit's default.
 */
export function cn(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
