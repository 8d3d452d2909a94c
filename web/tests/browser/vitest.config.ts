import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    // Above the pages' own waits (tests/browser/harness.ts), which fail first.
    testTimeout: 300_000,
    hookTimeout: 180_000,
    // A page's state polled for waits as long as the pages' own waits (the
    // default, one second, is gone before a loaded machine has drawn it).
    expect: { poll: { timeout: 120_000 } },
    // One browser per file; files run one after another to keep the machine calm.
    fileParallelism: false,
  },
});
