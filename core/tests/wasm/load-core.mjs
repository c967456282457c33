// Loads core.wasm in Node the way the page does, with the binary handed over directly.
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../../..");
const wasmDir = path.join(root, "ui/src/core/wasm");

export async function loadCore() {
  const { default: createCore } = await import(path.join(wasmDir, "core.mjs"));
  return createCore({ wasmBinary: readFileSync(path.join(wasmDir, "core.wasm")) });
}

// The natively built twin of what the page runs.
export function inspectNative(...files) {
  const bin = process.env.LUMI_INSPECT || path.join(root, "build/native/core/lumivarrent-inspect");
  return execFileSync(bin, files, { maxBuffer: 1 << 30 }).toString("utf8");
}
