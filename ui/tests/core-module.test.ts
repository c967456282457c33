import { describe, expect, it } from "vitest";
import { bindCore, coreVersion, withCString } from "../src/core/module";

// A stand-in module: enough of the Emscripten surface to check the text plumbing.
function fakeModule() {
  const heap = new Uint8Array(1024);
  let next = 16;
  const enc = new TextEncoder();
  const m = {
    HEAPU8: heap,
    _malloc: (n: number) => { const p = next; next += n; return p; },
    _free: () => {},
    lengthBytesUTF8: (s: string) => enc.encode(s).length,
    stringToUTF8: (s: string, p: number) => { const b = enc.encode(s); heap.set(b, p); heap[p + b.length] = 0; },
    UTF8ToString: (p: number) => { let e = p; while (heap[e]) e++; return new TextDecoder().decode(heap.subarray(p, e)); },
    _lumi_version: () => { m.stringToUTF8("1.0.0", 900); return 900; },
  };
  return m;
}

describe("core module plumbing", () => {
  it("round-trips UTF-8 text through module memory", () => {
    const m = fakeModule();
    bindCore(m as never);
    expect(coreVersion()).toBe("1.0.0");
    expect(withCString("Nidoran♀", (p) => m.UTF8ToString(p))).toBe("Nidoran♀");
  });
});
