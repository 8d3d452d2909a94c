import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import tailwindcss from "@tailwindcss/vite";

// The page's own types leave Node's out; the config reads only this variable.
const buildEnv = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

export default defineConfig(({ mode }) => ({
  plugins: [tailwindcss(), svelte()],
  base: "/",
  // The privacy-policy address is a setting of the native build, which passes it in.
  define: {
    __SORMAVINE_PRIVACY_URL__: JSON.stringify(
      buildEnv.SORMAVINE_PRIVACY_URL || "https://sormavine.com.br/privacidade.html",
    ),
  },
  resolve: {
    alias: { $lib: decodeURIComponent(new URL("./src/lib", import.meta.url).pathname) },
    // Tests run Svelte's client runtime, the one the page runs.
    ...(mode === "test" ? { conditions: ["browser"] } : {}),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Every file is served from the embedded table; nothing is inlined as a
    // data URL so that the page's policy stays strict.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The PDF renderer is large by nature and loaded only when a PDF is shown.
    chunkSizeWarningLimit: 1500,
    // The bridge module is an entry of its own so that its exports keep their
    // names: the end-to-end tests import it in the real window.
    rollupOptions: {
      input: { index: "index.html", host: "src/lib/host.ts" },
      preserveEntrySignatures: "exports-only",
      output: {
        // A chunk holding a kit component's folder is named after the folder
        // rather than after its index module; a chunk of icons alone is marked
        // as such, so that an icon never shares a name with a module of ours.
        chunkFileNames(chunk) {
          const folder = chunk.moduleIds
            .map((id) => /\/components\/ui\/([^/]+)\/index\.ts$/.exec(id)?.[1])
            .find((name) => name !== undefined);
          const iconsOnly = chunk.moduleIds.length > 0 && chunk.moduleIds.every((id) => id.includes("/@lucide/"));
          return `assets/${folder ?? (iconsOnly ? "icon-[name]" : "[name]")}-[hash].js`;
        },
      },
    },
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
    // Modules with runes are tested as the browser runs them: the client
    // build of Svelte, where state, effects and their clean-up really run.
    testTransformMode: { web: ["**/*.svelte.test.ts"] },
  },
}));
