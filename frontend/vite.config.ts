/// <reference types="vitest/config" />
import { createLogger, defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import license from "rollup-plugin-license";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { drawLogoPng } from "./brand/logo.ts";

// The program's version has one home, the VERSION file the C++ build reads too.
const version = readFileSync(new URL("../VERSION", import.meta.url), "utf8").trim();

// The logo is drawn at build time and lands beside the script as
// assets/brelm-logo.png.
function logo(): Plugin {
  return {
    name: "velvo-logo",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "assets/brelm-logo.png", source: drawLogoPng(128) });
    },
  };
}

// Every package the bundle holds code of, with its licence, as
// licenses.json beside the page: the program embeds it and writes it out as
// the licences file, after the C and C++ libraries it is built with.
interface BundledPackage {
  name: string | null;
  version: string | null;
  license: string | null;
  licenseText: string | null;
}
// Packages whose files reach the page through the style sheet (url(...)),
// which the scan of the script's modules does not see.
const STYLE_SHEET_PACKAGES = ["@fontsource/roboto/package.json"];

function licences(): Plugin[] {
  let packages: BundledPackage[] = [];
  const scanner = license({ thirdParty: (found: BundledPackage[]) => void (packages = found) }) as Plugin & {
    renderChunk(code: string, chunk: { modules: Record<string, { renderedLength: number }> }): unknown;
  };
  const require = createRequire(import.meta.url);
  return [
    {
      name: "velvo-licences-style-sheet",
      apply: "build",
      generateBundle() {
        const modules = Object.fromEntries(STYLE_SHEET_PACKAGES.map((p) => [require.resolve(p), { renderedLength: 1 }]));
        scanner.renderChunk("", { modules });
      },
    },
    scanner,
    {
      name: "velvo-licences",
      apply: "build",
      generateBundle() {
        const list = packages
          .map((p) => ({ name: p.name ?? "", version: p.version ?? "", license: p.license ?? "", text: p.licenseText ?? "" }))
          .sort((a, b) => a.name.localeCompare(b.name));
        if (list.length === 0) this.error("no bundled packages found for licenses.json");
        this.emitFile({ type: "asset", fileName: "licenses.json", source: JSON.stringify(list, null, 1) });
      },
    },
  ];
}

// The bridge's runtime is served by the program, not bundled: the note that
// says so is expected.
const logger = createLogger();
const warn = logger.warn;
logger.warn = (message, options) => {
  if (!message.includes("velvo-runtime.js")) warn(message, options);
};

export default defineConfig({
  customLogger: logger,
  plugins: [react(), logo(), ...licences()],
  define: { __APP_VERSION__: JSON.stringify(version) },
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // One script and one style sheet: the program embeds them and serves
    // them without a cache, so names need no hashes. Fonts and small images
    // go into the sheet and the script as data addresses.
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 2000,
    rolldownOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/index.js",
        assetFileNames: "assets/[name][extname]",
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["src/test/setup.ts"],
    css: false,
    // Screen tests render the whole page; on a busy machine that takes a
    // while. A limit against hangs, not a measure of speed.
    testTimeout: 30_000,
  },
});
