import * as v from "valibot";
import { describe, expect, it } from "vitest";
import { SchemaContract } from ".";

// The same table the native side's check of a fetched schema is tested with:
// both must judge every variant of the embedded document alike.
const tables = import.meta.glob<string>("../../../../tests/golden/schema_variants/page_reading.json", {
  query: "?raw",
  import: "default",
  eager: true,
});
const embeddedFiles = import.meta.glob<string>("../../../public/report-schema.json", {
  query: "?raw",
  import: "default",
  eager: true,
});

type Change = { path: (string | number)[]; value?: unknown; remove?: boolean };
type Case = { name: string; changes: Change[]; reads: boolean };

function apply(document: unknown, change: Change) {
  let parent = document as Record<string | number, unknown>;
  for (const key of change.path.slice(0, -1)) parent = parent[key] as Record<string | number, unknown>;
  const last = change.path[change.path.length - 1];
  if (change.remove) delete parent[last];
  else parent[last] = change.value;
}

const tableText = Object.values(tables)[0];
const embeddedText = Object.values(embeddedFiles)[0];

describe("schema variants shared with the native check", () => {
  it("finds the table and the embedded document", () => {
    expect(tableText).toBeTypeOf("string");
    expect(embeddedText).toBeTypeOf("string");
  });

  const cases: Case[] = tableText ? JSON.parse(tableText).cases : [];
  it.each(cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const document = JSON.parse(embeddedText!);
    for (const change of c.changes) apply(document, change);
    expect(v.safeParse(SchemaContract, document).success).toBe(c.reads);
  });
});
