// Loads the built core.wasm from disk for unit tests (vitest runs under Node, where the page's
// fetch of the module is not available).
import { readFileSync } from "node:fs";
import path from "node:path";
import { loadCore } from "../../src/core";

// The test runner provides __dirname; the module URL is the DOM's, not a file URL.
const wasmFile = path.resolve(__dirname, "../../src/core/wasm/core.wasm");

export async function loadCoreForTests(): Promise<void> {
  await loadCore({ wasmBinary: new Uint8Array(readFileSync(wasmFile)) });
}
