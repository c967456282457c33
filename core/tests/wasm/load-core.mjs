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

// A NUL-terminated copy of `text` in the module's memory; the caller frees it.
export function cString(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const ptr = m._malloc(size);
  m.stringToUTF8(text, ptr, size);
  return ptr;
}

// The JSON core.wasm answers for `bytes` read as the file `file`, as the page asks for it.
export function readSave(m, file, bytes) {
  const bytesPtr = m._malloc(Math.max(bytes.length, 1));
  m.HEAPU8.set(bytes, bytesPtr);
  const pathPtr = cString(m, file);
  try {
    return m.UTF8ToString(m._lumi_read_save(pathPtr, bytesPtr, bytes.length));
  } finally {
    m._free(pathPtr);
    m._free(bytesPtr);
  }
}
