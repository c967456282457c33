#!/usr/bin/env node
// Every real save of ../shared/fixtures/real against one summing pass over its own bytes: the
// native read without and with JSON (steady state), the first read of a fresh process, core.wasm's
// read with JSON in node, and the peak heap of one read as a multiple of the file size. Rounds
// interleave the saves; within a round the fastest batch counts, and each figure is the median
// over rounds (wasm/native: the median of each round's own ratio). Ratios are what count.
//   node scripts/bench/real-saves.mjs   (after make native and make wasm)
import { existsSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadCoreFactory, pinnableCpus, root, wasmReader } from "../lib/native-wasm.mjs";

const rounds = Number(process.env.LUMI_BENCH_ROUNDS || 7);
const bench = process.env.LUMI_REAL_BENCH || path.join(root, "build/native/core/real_saves_bench");
const fixtures = process.env.LUMI_FIXTURES_DIR || path.join(root, "../shared/fixtures/real");
const wasmDir = process.env.LUMI_WASM_DIR ? path.resolve(process.env.LUMI_WASM_DIR) : path.join(root, "ui/src/core/wasm");
// One round of core.wasm in this fresh process (see wasmRound below).
if (process.argv[2] === "--wasm-round") {
  process.stdout.write(JSON.stringify(await wasmRound(JSON.parse(process.argv[3]))));
  process.exit(0);
}

if (!existsSync(bench)) {
  console.log("real-saves: needs build/native/core/real_saves_bench; skipped");
  process.exit(0);
}
if (!existsSync(fixtures)) {
  console.log(`real-saves: no real saves at ${fixtures}; skipped`);
  process.exit(0);
}

// Round r runs the native bench and then core.wasm, both pinned to the same processor: on a
// shared machine one processor can run everything 1.5x slower than the others, and a ratio
// should compare the two builds on one processor, not two processors. wasm ÷ native is the
// median of the rounds' own ratios.
const cpus = pinnableCpus();
const pinned = (r, file, args) => (cpus.length ? ["taskset", ["-c", String(cpus[r % cpus.length]), file, ...args]] : [file, args]);
const nativeRound = (r) =>
  JSON.parse(execFileSync(...pinned(r, bench, ["--json", "--rounds", "1", fixtures]), { maxBuffer: 1 << 24 }).toString());
const rounds0 = nativeRound(0);
const samples = new Map(rounds0.map((s) => [s.file, { ...s, runs: [], wasm: [], ratios: [] }]));

// core.wasm: the bytes cross into its memory once; each read answers JSON. As natively, calls
// run back to back and the JSON is not turned into a JS string between them (the page's decoding
// is the "text ms" column of the wasm-*.mjs benches): decoding half a megabyte between two reads would charge the read
// for the caches and the collector's work the decoding left behind. Each round is a fresh
// process, as the native rounds are.
async function wasmRound(files) {
  const { createCore, wasmBinary } = await loadCoreFactory(wasmDir);
  const core = await createCore({ wasmBinary });
  const readers = files.map(([file, p]) => [file, wasmReader(core, p, readFileSync(p))]);
  for (const [, reader] of readers) reader.check();
  // Steady state, as natively: every save read over and over until the engine's optimising tier
  // has taken over all the readers, then each timed.
  const warmUntil = Date.now() + Number(process.env.LUMI_WASM_WARM_MS || 1500);
  while (Date.now() < warmUntil) for (const [, reader] of readers) reader.coreMs(0);
  const out = {};
  for (const [file, reader] of readers) out[file] = reader.coreMs(0) * 1e3;
  return out;
}

const haveWasm = existsSync(path.join(wasmDir, "core.wasm"));
if (!haveWasm) console.log("real-saves: no ui/src/core/wasm/core.wasm; the wasm column is left empty");
const wasmFiles = JSON.stringify(rounds0.map((s) => [s.file, s.path]));
const self = fileURLToPath(import.meta.url);

for (let r = 0; r < rounds; r++) {
  const nativeSamples = r === 0 ? rounds0 : nativeRound(r);
  for (const s of nativeSamples) samples.get(s.file).runs.push(s);
  if (!haveWasm) continue;
  const round = JSON.parse(execFileSync(...pinned(r, process.execPath, [self, "--wasm-round", wasmFiles]),
    { env: { ...process.env, LUMI_WASM_DIR: wasmDir }, maxBuffer: 1 << 20 }).toString());
  for (const s of nativeSamples) {
    const sample = samples.get(s.file);
    sample.wasm.push(round[s.file]);
    sample.ratios.push(round[s.file] / (s.jsonNs / 1e3));
  }
}

const wasmUs = new Map();
const wasmRatio = new Map();
const native = [...samples.values()].map((s) => {
  const pick = (k) => median(s.runs.map((run) => run[k]));
  if (s.wasm.length) {
    wasmUs.set(s.file, median(s.wasm));
    wasmRatio.set(s.file, median(s.ratios));
  }
  return { file: s.file, bytes: s.bytes, sumNs: pick("sumNs"), readNs: pick("readNs"), jsonNs: pick("jsonNs"),
           firstNs: pick("firstNs"), peakMultiple: pick("peakMultiple") };
});

function median(v) {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const cols = [
  ["save", 24, (s) => s.file],
  ["KB", 6, (s) => (s.bytes / 1024).toFixed(0)],
  ["sum us", 8, (s) => (s.sumNs / 1e3).toFixed(1)],
  ["read us", 9, (s) => (s.readNs / 1e3).toFixed(1)],
  ["json us", 9, (s) => (s.jsonNs / 1e3).toFixed(1)],
  ["first us", 9, (s) => (s.firstNs / 1e3).toFixed(0)],
  ["wasm us", 9, (s) => (wasmUs.has(s.file) ? wasmUs.get(s.file).toFixed(1) : "n/a")],
  ["read/sum", 9, (s) => (s.readNs / s.sumNs).toFixed(2)],
  ["json/sum", 9, (s) => (s.jsonNs / s.sumNs).toFixed(2)],
  ["first/sum", 10, (s) => (s.firstNs / s.sumNs).toFixed(1)],
  ["wasm/native", 12, (s) => (wasmRatio.has(s.file) ? wasmRatio.get(s.file).toFixed(2) : "n/a")],
  ["peak x file", 12, (s) => s.peakMultiple.toFixed(2)],
];
console.log(`${rounds} interleaved rounds, medians; read = read without JSON, json = read with JSON (steady state),`);
console.log("first = read with JSON in a fresh process, wasm = core.wasm read with JSON in node, peak = heap of one read;");
console.log(`wasm/native = median of the rounds' ratios, each round's two runs on one processor${cpus.length ? "" : " (no taskset: unpinned)"}`);
console.log(cols.map(([h, w], i) => (i === 0 ? h.padEnd(w) : h.padStart(w))).join(" "));
for (const s of native) console.log(cols.map(([, w, f], i) => (i === 0 ? f(s).padEnd(w) : f(s).padStart(w))).join(" "));
