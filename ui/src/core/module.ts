// The raw module and the helpers that move text across the WebAssembly boundary.
export interface CoreModule {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(ptr: number): void;
  UTF8ToString(ptr: number, maxBytes?: number): string;
  stringToUTF8(text: string, ptr: number, maxBytes: number): void;
  lengthBytesUTF8(text: string): number;
  [name: `_lumi_${string}`]: (...args: number[]) => number;
}

let core: CoreModule | null = null;

export function bindCore(m: CoreModule): void {
  core = m;
}

export function requireCore(): CoreModule {
  if (!core) throw new Error("core.wasm is not loaded");
  return core;
}

// Calls fn with a NUL-terminated UTF-8 copy of text in WebAssembly memory.
export function withCString<T>(text: string, fn: (ptr: number) => T): T {
  const m = requireCore();
  const size = m.lengthBytesUTF8(text) + 1;
  const ptr = m._malloc(size);
  try {
    m.stringToUTF8(text, ptr, size);
    return fn(ptr);
  } finally {
    m._free(ptr);
  }
}

const utf8 = new TextDecoder();

// Reads UTF-8 text of a known byte length that the core owns (valid until its next call).
export function readText(ptr: number, length: number): string {
  return utf8.decode(requireCore().HEAPU8.subarray(ptr, ptr + length));
}

// Reads a NUL-terminated UTF-8 text that the core owns (valid until its next call).
export function readCString(ptr: number): string {
  return requireCore().UTF8ToString(ptr);
}

export function coreVersion(): string {
  return readCString(requireCore()._lumi_version());
}
