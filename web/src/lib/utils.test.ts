import { describe, expect, it } from "vitest";
import { cn } from "./utils";

describe("cn", () => {
  it.each([
    ["the caller's padding replaces the kit's", ["h-9 px-4 py-2", "px-2"], "h-9 py-2 px-2"],
    ["a theme colour replaces another", ["bg-primary text-primary-foreground", "bg-card"], "text-primary-foreground bg-card"],
    ["a text colour and a text size both stay", ["text-sm", "text-destructive"], "text-sm text-destructive"],
    ["a variant keeps its own slot", ["hover:bg-accent bg-card", "bg-muted"], "hover:bg-accent bg-muted"],
    ["conditions, lists and empty values", ["a", { b: true, c: false }, ["d", undefined, null, false], ""], "a b d"],
  ])("%s", (_, classes, expected) => {
    expect(cn(...classes)).toBe(expected);
  });
});
