import * as v from "valibot";
import { describe, expect, it } from "vitest";
import { CatalogResult } from ".";

// The report schema the native side embeds is also a file of the page's build.
const embedded = import.meta.glob<string>("../../../public/report-schema.json", { query: "?raw", import: "default", eager: true });
const text = Object.values(embedded)[0];

describe("the embedded report schema", () => {
  it("fits the shape the page reads", () => {
    // A missing file fails here rather than skipping the check.
    expect(text).toBeTypeOf("string");
    const parsed = v.safeParse(CatalogResult, { schema: JSON.parse(text!), source: "bundle" });
    expect(parsed.issues?.slice(0, 5).map((i) => `${v.getDotPath(i)}: ${i.message}`)).toBeUndefined();
  });
});
