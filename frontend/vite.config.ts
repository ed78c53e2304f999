/// <reference types="vitest/config" />
import { createLogger, defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { drawLogoPng } from "./brand/logo.ts";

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

// The bridge's runtime is served by the program, not bundled: the note that
// says so is expected.
const logger = createLogger();
const warn = logger.warn;
logger.warn = (message, options) => {
  if (!message.includes("velvo-runtime.js")) warn(message, options);
};

export default defineConfig({
  customLogger: logger,
  plugins: [react(), logo()],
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
