// What the benchmarks of the real window share: they skip when a binary is not built, and run
// themselves again under xvfb-run when there is no display.
import { spawn, spawnSync } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

export const root = fileURLToPath(new URL("../..", import.meta.url));
process.env.LUMI_HOST_BIN ??= `${root}build/native/host/lumivarrent`;

export function prepareWindowBench(name, scriptUrl, binaries = [process.env.LUMI_HOST_BIN]) {
  for (const bin of binaries) {
    if (!existsSync(bin)) {
      console.log(`${name}: ${bin} is not built; skipped`);
      process.exit(0);
    }
  }
  if (!process.env.DISPLAY) {
    const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(scriptUrl)],
                        { stdio: "inherit", env: process.env });
    process.exit(r.status ?? 1);
  }
}

export const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Damage reports of the window from the frame watcher, on the same clock as nowMs.
export function watchFrames(frameWatch, windowId) {
  const child = spawn(frameWatch, [windowId], { stdio: ["ignore", "pipe", "inherit"] });
  const events = [];
  let ready;
  const started = new Promise((r) => { ready = r; });
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line === "ready") return ready();
    const [t, x, y, w, h] = line.split(" ").map(Number);
    events.push({ t, x, y, w, h });
  });
  return { events, started, stop: () => child.kill() };
}

export const overlaps = (e, r) => e.x < r.x + r.w && e.x + e.w > r.x && e.y < r.y + r.h && e.y + e.h > r.y;

// Until no new pixels came for quietMs (at most limitMs), and, where a change is awaited, once
// some came inside `region`: the damage after t0 inside it.
export async function settle(frames, t0, region, awaitChange = false, { quietMs = 400, limitMs = 6000 } = {}) {
  for (;;) {
    await sleep(50);
    const last = frames.events.at(-1);
    const now = nowMs();
    const changed = !awaitChange || frames.events.some((e) => e.t >= t0 && overlaps(e, region));
    if (changed && (!last || now - Math.max(last.t, t0) > quietMs) && now - t0 > quietMs) break;
    if (now - t0 > limitMs) break;
  }
  const inRegion = frames.events.filter((e) => e.t >= t0 && overlaps(e, region));
  return { first: inRegion[0]?.t, last: inRegion.at(-1)?.t };
}

// The profile's stored items for a vault: the plain text as an earlier build wrote it, else the
// packed form, written here by the platform's own zlib.
export function storageFor(doc, plain = false) {
  const json = JSON.stringify(doc);
  return {
    "lumivarrent.vault.v2": plain ? json : "zlib:" + deflateSync(Buffer.from(json)).toString("base64"),
    "lumivarrent.vault.gen3MigratedAt": "1",
    "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true, confirmDestructive: false }),
  };
}
