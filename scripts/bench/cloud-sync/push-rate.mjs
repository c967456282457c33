// Run by cloud-push.sh (not on its own): a device's first sync of a collector's vault to an empty
// account, one request per record, at several vault sizes. For each it prints the records sent a
// second over the whole push and over its first and last tenth (a cost that grows with the vault
// shows as a last tenth slower than the first), and the web process's peak resident memory.
//   LUMI_BENCH_SIZES    creatures in the vault (default 1000,10000,26000,40000), realistic ones in
//                       boxes of 30 up to 26,000, beyond that the benchmarks' compact entries (a
//                       realistic 40,000 does not fit the web view's storage)
//   LUMI_BENCH_PAGES    where the page runs: "window" (the desktop window, WebKitGTK, built for
//                       the backend: LUMI_CLOUD_HOST_BIN) and/or "chromium" (default window)
//   LUMI_BENCH_PROFILE  a file for Chromium's CPU profile of the last size's push (.cpuprofile)
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { createRequire } from "node:module";
import { deflateSync } from "node:zlib";
import { appCsp, installHostStub } from "../../../ui/e2e/host-stub.js";
import { launchChromium, serveDist } from "../../lib/serve-dist.mjs";
import { processTree } from "../../lib/proc-cpu.mjs";
import { realisticVaultDocument } from "../../lib/realistic-vault.mjs";
import { benchVaultDocument } from "../../lib/bench-vault.mjs";
import { readSyncRecord } from "../../lib/sync-record.mjs";
import { startBackend } from "../../../backend/local/dist/src/server.js";
import { freshStart, startHost, waitFor } from "../../../host/tests/e2e/webdriver.mjs";

const { chromium } = createRequire(new URL("../../../ui/package.json", import.meta.url))("playwright-core");

const { LUMI_E2E_BACKEND_DIR: dataRoot, LUMI_E2E_BACKEND_URL: backendUrl, LUMI_E2E_BACKEND_KEY: key, LUMI_E2E_CLOUD_DIST: dist } = process.env;
const sizes = (process.env.LUMI_BENCH_SIZES ?? "1000,10000,26000,40000").split(",").map(Number).filter((n) => n > 0);
const profileTo = process.env.LUMI_BENCH_PROFILE ?? "";
const pages = (process.env.LUMI_BENCH_PAGES ?? "window").split(",").filter((p) => p === "window" || p === "chromium");
const hostBin = process.env.LUMI_CLOUD_HOST_BIN ?? "";

// The same road in the desktop window against the local backend before the cost around each
// request was made independent of the vault.
const before = [
  "earlier build, desktop window: 1,034 records at 94 records/s; 10,334 at 61/s; 17,077 into a 26,000-creature vault at 55 falling to 20/s,",
  "        the web process at 1.43 GB during that push",
  "with the record in local storage: 170-240 records/s at 10,000 and 26,000, the web process near 340 MB; at 26,000 the record did not",
  "        fit beside the vault (\"Sync error: This device's storage is full…\")",
];

// A collector's vault of `count` with ids of its own: rows of an earlier run belong to that run's account.
function collection(count, seed) {
  if (count <= 26000) return realisticVaultDocument(count, { boxSize: 30, seed });
  const doc = benchVaultDocument(count);
  return { ...doc, boxes: doc.boxes.map((b) => ({ ...b, id: `${seed}-${b.id}` })), entries: doc.entries.map((e) => ({ ...e, id: `${seed}-${e.id}`, boxId: `${seed}-${e.boxId}` })) };
}

const backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
const { server, url } = await serveDist(resolve(dist), appCsp.replace("connect-src 'self'", `connect-src 'self' ${backendUrl}`));

// Resident memory now, in bytes, of the largest process below `pid` whose command line has `mark`.
function largestRss(pid, mark) {
  let most = 0;
  for (const p of processTree(pid)) {
    try {
      if (!readFileSync(`/proc/${p}/cmdline`, "utf8").includes(mark)) continue;
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0);
      most = Math.max(most, kb * 1024);
    } catch { /* gone meanwhile */ }
  }
  return most;
}

// Counts the sync's row writes in the page, keeping only a count and the time of every 1 %. The
// client looks the page's fetch up at each request, so this may come after the page's scripts.
function countWrites(every) {
  const marks = (window.__marks = []);
  window.__sent = 0;
  window.__done = 0;
  window.__first = 0;
  window.__answers = {};
  const send = window.fetch;
  window.fetch = async (input, init) => {
    const u = String(input instanceof Request ? input.url : input);
    const method = init?.method ?? "GET";
    if (!/\/rest\/v1\/vault_(boxes|entries)/.test(u) || method === "GET") return send(input, init);
    if (window.__sent++ === 0) window.__first = performance.now();
    try {
      const res = await send(input, init);
      window.__answers[res.status] = (window.__answers[res.status] ?? 0) + 1;
      return res;
    } finally {
      window.__done++;
      if (window.__done % every === 0) marks.push([window.__done, performance.now()]);
    }
  };
}

// A page of the app with this stored vault, seen in the vault view, with the sign-in dialog
// filled in and sent: in Chromium, or in the desktop window (WebKitGTK) built for the backend.
async function openChromium(stored, every, email, password, profiling) {
  const browser = await launchChromium(chromium);
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  const page = await context.newPage();
  await installHostStub(page, {});
  await page.addInitScript((s) => {
    if (!localStorage.getItem("lumivarrent.vault.v2")) for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, stored);
  await page.goto(url);
  await page.waitForSelector(".lm-shell");
  await page.evaluate(countWrites, every);
  await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
  await page.waitForSelector(".lm-grid .lm-slot");
  const cdp = await context.newCDPSession(page);
  if (profiling) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 1000 });
    await cdp.send("Profiler.start");
  }
  const dialog = page.locator(".lm-modal-auth");
  await page.locator(".lm-nav-item", { hasText: "Sign in" }).click();
  await dialog.getByLabel("Email").fill(email);
  await dialog.getByLabel("Password").fill(password);
  await dialog.locator(".lm-auth-submit").click();
  return {
    run: (fn) => page.evaluate(fn),
    record: () => page.evaluate(readSyncRecord),
    memory: () => largestRss(process.pid, "--type=renderer"),
    async close() {
      if (profiling) writeFileSync(profileTo, JSON.stringify((await cdp.send("Profiler.stop")).profile));
      await browser.close();
    },
  };
}

async function openWindow(stored, every, email, password) {
  const app = await startHost({ binary: hostBin });
  const page = app.session;
  await freshStart(page, stored);
  await page.execute(`(${countWrites})(arguments[0]);`, [every]);
  await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`);
  await waitFor(() => page.execute(`return !!document.querySelector(".lm-grid .lm-slot");`), 60_000, "the vault grid");
  await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Sign in")).click();`);
  await waitFor(() => page.execute(`return !!document.querySelector(".lm-modal-auth input[type=email]");`), 10_000, "the sign-in dialog");
  await page.execute(
    `const set = (sel, v) => { const el = document.querySelector(sel); el.value = v; el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(".lm-modal-auth input[type=email]", arguments[0]); set(".lm-modal-auth input[type=password]", arguments[1]);`,
    [email, password]);
  await page.click(".lm-auth-submit");
  return {
    run: (fn) => page.execute(`return (${fn})();`),
    record: () => page.executeAsync(`(${readSyncRecord})().then(arguments[0], (e) => arguments[0]({ error: String(e) }));`),
    memory: () => largestRss(app.host.pid, "WebKitWebProcess"),
    close: () => app.stop(),
  };
}

const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MB`;
const rate = (n, ms) => (ms > 0 ? (n * 1000) / ms : 0);

async function measure(where, count) {
  const email = `push.${count}.${Date.now()}@example.test`;
  const password = "correct horse";
  const made = await fetch(`${backendUrl}/auth/v1/signup`, {
    method: "POST", headers: { apikey: key, "content-type": "application/json" }, body: JSON.stringify({ email, password }),
  });
  if (!made.ok) throw new Error(`sign-up failed: ${await made.text()}`);
  // Ids of its own: rows of an earlier run belong to that run's account.
  const doc = collection(count, (Date.now() ^ count) >>> 0);
  const records = doc.boxes.length + doc.entries.length;
  const stored = {
    "lumivarrent.vault.v2": "zlib:" + deflateSync(Buffer.from(JSON.stringify(doc))).toString("base64"),
    "lumivarrent.vault.gen3MigratedAt": "1",
    "lumivarrent.prefs.v1": JSON.stringify({ confirmDestructive: false, onboardingSeen: true }),
  };
  const every = Math.max(1, Math.floor(records / 100));
  const profiling = profileTo !== "" && where === "chromium" && count === sizes[sizes.length - 1];
  const page = where === "window" ? await openWindow(stored, every, email, password) : await openChromium(stored, every, email, password, profiling);
  let peak = page.memory();
  try {
    // A generous safety net only: the push is done when every record's request has answered.
    const deadline = Date.now() + 60 * 60_000;
    for (;;) {
      const done = await page.run(() => window.__done);
      peak = Math.max(peak, page.memory());
      if (done >= records) break;
      if (Date.now() > deadline) throw new Error(`only ${done} of ${records} records were sent within an hour`);
      await new Promise((r) => setTimeout(r, 250));
    }
    // What the device kept of the sync, and what the account entry says, once the push is over.
    const ended = Date.now() + 120_000;
    let after;
    for (;;) {
      after = await page.run(() => ({
        title: [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Account"))?.title ?? "",
        syncing: !!document.querySelector(".lm-nav-sync:not(.lm-nav-sync-error)"),
        answers: Object.entries(window.__answers).map(([status, n]) => `${n} × ${status}`).join(", "),
      }));
      if (!after.syncing || Date.now() > ended) break;
      await new Promise((r) => setTimeout(r, 250));
    }
    // The record is written after the last report; its outcome decides what the status says.
    await new Promise((r) => setTimeout(r, 2000));
    after.title = await page.run(() => [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Account"))?.title ?? "");
    after.record = await page.record();
    const { first, marks } = await page.run(() => ({ first: window.__first, marks: window.__marks }));
    const end = marks[marks.length - 1];
    const at = (share) => marks[Math.min(marks.length - 1, Math.max(0, Math.round(marks.length * share) - 1))];
    const [n1, t1] = at(0.1);
    const [n9, t9] = at(0.9);
    return {
      records, count, peak, after,
      overall: rate(end[0], end[1] - first),
      firstTenth: rate(n1, t1 - first),
      lastTenth: rate(end[0] - n9, end[1] - t9),
    };
  } finally {
    await page.close();
  }
}

try {
  console.log(`first sync of a collector's vault, one request per record, boxes of 30 (load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")})`);
  for (const where of pages) {
    console.log(where === "window" ? "the desktop window (WebKitGTK):" : "Chromium:");
    for (const count of sizes) {
      const r = await measure(where, count);
      console.log(`  ${r.count.toLocaleString("en")} creatures, ${r.records.toLocaleString("en")} records: ${r.overall.toFixed(0)} records/s`
        + ` (first tenth ${r.firstTenth.toFixed(0)}/s, last tenth ${r.lastTenth.toFixed(0)}/s), web process peak ${mb(r.peak)} resident`
        + ` (answers: ${r.after.answers}); then "${r.after.title}", sync record ${r.after.record.entries ? `stored in IndexedDB (${r.after.record.entries.toLocaleString("en")} entries, ${r.after.record.characters.toLocaleString("en")} characters)` : `not stored ${JSON.stringify(r.after.record)}`}`);
    }
  }
  for (const line of before) console.log(line);
  if (profileTo) console.log(`CPU profile of the last push: ${profileTo}`);
} finally {
  server.close();
  await backend.close();
}
