import { render } from "svelte/server";
import { describe, expect, it } from "vitest";
import Button from "./button.svelte";

/** The attributes of the one element the button renders. */
function rendered(props: Record<string, unknown>): { tag: string; attributes: Record<string, string> } {
  const html = render(Button, { props }).body;
  const open = /<(a|button)\b([^>]*)>/.exec(html);
  if (!open) throw new Error(`no button in ${html}`);
  const attributes: Record<string, string> = {};
  for (const [, name, value] of open[2].matchAll(/([\w-]+)(?:="([^"]*)")?/g)) attributes[name] = value ?? "";
  return { tag: open[1], attributes };
}

describe("Button", () => {
  it("marks its slot and lets the caller's classes win over the kit's", () => {
    const { tag, attributes } = rendered({ size: "sm", class: "px-8" });
    expect(tag).toBe("button");
    expect(attributes["data-slot"]).toBe("button");
    expect(attributes.type).toBe("button");
    expect(attributes.class.split(" ")).toContain("px-8");
    expect(attributes.class.split(" ")).not.toContain("px-3");
  });

  it("as a link goes where it points", () => {
    const { tag, attributes } = rendered({ href: "#settings" });
    expect(tag).toBe("a");
    expect(attributes).toMatchObject({ href: "#settings", "data-slot": "button" });
    expect(attributes).not.toHaveProperty("aria-disabled");
    expect(attributes).not.toHaveProperty("tabindex");
  });

  it("as a disabled link has no address, no tab stop, and says it is disabled", () => {
    const { tag, attributes } = rendered({ href: "#settings", disabled: true, tabindex: 0 });
    expect(tag).toBe("a");
    expect(attributes).not.toHaveProperty("href");
    expect(attributes).not.toHaveProperty("disabled");
    expect(attributes).toMatchObject({ role: "link", "aria-disabled": "true", tabindex: "-1" });
  });

  it("as a disabled button is disabled", () => {
    expect(rendered({ disabled: true }).attributes).toHaveProperty("disabled");
  });
});
