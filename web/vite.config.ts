import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

export default defineConfig({
  plugins: [svelte()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Every file is served from the embedded table; nothing is inlined as a
    // data URL so that the page's policy stays strict.
    assetsInlineLimit: 0,
    modulePreload: false,
    // The bridge module is an entry of its own so that its exports keep their
    // names: the end-to-end tests import it in the real window.
    rollupOptions: {
      input: { index: "index.html", host: "src/lib/host.ts" },
      preserveEntrySignatures: "exports-only",
    },
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  test: { environment: "node", include: ["src/**/*.test.ts"] },
});
