// What the native-against-core.wasm read benchmarks share: where the two builds are, the native
// figures core_bench prints for the images it writes, and core.wasm loaded in node.
import { readFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// The bench binary and the wasm folder (LUMI_CORE_BENCH, LUMI_WASM_DIR override); without both
// the script says so and ends without failing.
export function benchInputs(scriptName) {
  const bench = process.env.LUMI_CORE_BENCH || path.join(root, "build/native/core/core_bench");
  const wasmDir = process.env.LUMI_WASM_DIR ? path.resolve(process.env.LUMI_WASM_DIR) : path.join(root, "ui/src/core/wasm");
  if (!existsSync(bench) || !existsSync(path.join(wasmDir, "core.wasm"))) {
    console.log(`${scriptName}: needs build/native/core/core_bench and ui/src/core/wasm/core.wasm; skipped`);
    process.exit(0);
  }
  return { bench, wasmDir };
}

// The native allocator keeps its heap between reads, as core.wasm's does: left to itself, glibc
// hands a read's memory back to the kernel after a large text was freed, and the next read
// faults every page in again (on a virtual machine ~12 µs each, ten times the read), which is
// the kernel's time and not the reader's.
const keptHeapTunables = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864";

// Runs the benchmarks matching `filter`, which write their images into `imageDir` (named to
// the bench by the `imageDirEnv` variable); answers each benchmark's record by name.
export function runNativeBench(bench, filter, imageDirEnv, imageDir) {
  const out = execFileSync(bench, [`--benchmark_filter=${filter}`, "--benchmark_format=json", "--benchmark_min_time=0.3"], {
    env: { ...process.env, [imageDirEnv]: imageDir, GLIBC_TUNABLES: keptHeapTunables },
    maxBuffer: 1 << 26,
  }).toString("utf8");
  const byName = {};
  for (const b of JSON.parse(out).benchmarks) byName[b.name] = b;
  return byName;
}

// The module factory and the wasm bytes, so a script may start as many instances as it needs.
export async function loadCoreFactory(wasmDir) {
  const { default: createCore } = await import(path.join(wasmDir, "core.mjs"));
  return { createCore, wasmBinary: readFileSync(path.join(wasmDir, "core.wasm")) };
}

// A NUL-terminated copy of `text` in the module's memory; the caller frees it.
export function cString(core, text) {
  const size = core.lengthBytesUTF8(text) + 1;
  const ptr = core._malloc(size);
  core.stringToUTF8(text, ptr, size);
  return ptr;
}

// Runs `fn(dir)` with a fresh temporary folder, removed afterwards whatever happens.
export async function withTempDir(prefix, fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    return await fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Milliseconds per call of `fn` in steady state, measured as the native benches measure: the
// engine's optimising tier first takes over (it compiles what turns out hot in the background,
// which takes a good part of a second of calls), then batches of calls back to back filling
// about 2 ms, at least three, the fastest counting.
export function steadyMs(fn, warmMs = 1000) {
  const until = Date.now() + warmMs;
  while (Date.now() < until) fn();
  let calls = 1;
  let best = Infinity;
  let spentMs = 0;
  for (let batch = 0; batch < 3 || spentMs < 2; batch++) {
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < calls; i++) fn();
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    spentMs += ms;
    best = Math.min(best, ms / calls);
    if (ms < 0.2 && calls < 1 << 16) calls *= 2;
  }
  return best;
}

// A save's bytes in the module's memory once, read as the page reads it. `coreMs` is the core's
// work (read + JSON) in steady state, calls back to back as natively; `textMs` is the page's own
// step after it, turning the JSON into a JS string (its length comes from the core).
export function wasmReader(core, pathText, bytes) {
  const pathPtr = cString(core, pathText);
  const ptr = core._malloc(bytes.length);
  core.HEAPU8.set(bytes, ptr);
  const call = () => core._lumi_read_save(pathPtr, ptr, bytes.length);
  const text = () => {
    const json = call();
    return new TextDecoder().decode(core.HEAPU8.subarray(json, json + core._lumi_last_save_length()));
  };
  return {
    // The answer is checked once: a read that failed would be fast for the wrong reason.
    check() {
      if (!text().startsWith('{"fileName":')) throw new Error(`core.wasm answered no summary for ${pathText}`);
    },
    coreMs: (warmMs) => steadyMs(call, warmMs),
    textMs() {
      const json = call();
      const view = core.HEAPU8.subarray(json, json + core._lumi_last_save_length());
      const decoder = new TextDecoder();
      const reads = 5;
      const t0 = process.hrtime.bigint();
      for (let i = 0; i < reads; i++) decoder.decode(view);
      return Number(process.hrtime.bigint() - t0) / reads / 1e6;
    },
    free() {
      core._free(ptr);
      core._free(pathPtr);
    },
  };
}

// The processors this process may run on, from the kernel; none when there is no taskset to pin
// a process to one of them.
export function pinnableCpus() {
  const list = readFileSync("/proc/self/status", "utf8").match(/^Cpus_allowed_list:\s*(\S+)/m)?.[1] ?? "0";
  const cpus = list.split(",").flatMap((part) => {
    const [a, b = a] = part.split("-").map(Number);
    return Array.from({ length: b - a + 1 }, (_, i) => a + i);
  });
  try {
    execFileSync("taskset", ["-c", String(cpus[0]), "true"], { stdio: "ignore" });
  } catch {
    return [];
  }
  return cpus;
}

// The benches that compare with native figures run on one processor: on a shared machine one
// processor can run everything 1.5x slower than another, and a ratio should compare the two
// builds on the same one. Re-runs the calling script pinned (unpinned where there is no taskset).
export function pinToOneProcessor(scriptUrl) {
  if (process.env.LUMI_BENCH_PINNED) return;
  const [cpu] = pinnableCpus();
  if (cpu === undefined) return;
  try {
    execFileSync("taskset", ["-c", String(cpu), process.execPath, fileURLToPath(scriptUrl), ...process.argv.slice(2)], {
      stdio: "inherit",
      env: { ...process.env, LUMI_BENCH_PINNED: String(cpu) },
    });
  } catch (e) {
    process.exit(e.status ?? 1);
  }
  process.exit(0);
}
