import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // One browser per file; files run one after another to keep the machine calm.
    fileParallelism: false,
  },
});
