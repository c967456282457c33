// Run by cloud-sync.sh (not on its own): times the page's own requests, measured in the page:
// the first sync of a large vault, a one-entry push, the merge after a restart, and what the
// poll's check for changes made elsewhere reads when nothing changed.
import { resolve } from "node:path";
import { createRequire } from "node:module";
import { appCsp, installHostStub } from "../../../ui/e2e/host-stub.js";
import { launchChromium, serveDist } from "../../lib/serve-dist.mjs";
import { startBackend } from "../../../backend/local/dist/src/server.js";

// playwright-core is the interface's dependency.
const { chromium } = createRequire(new URL("../../../ui/package.json", import.meta.url))("playwright-core");

const { LUMI_E2E_BACKEND_DIR: dataRoot, LUMI_E2E_BACKEND_URL: backendUrl, LUMI_E2E_BACKEND_KEY: key, LUMI_E2E_CLOUD_DIST: dist } = process.env;
const count = 5000;
const backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
const { server, url } = await serveDist(resolve(dist), appCsp.replace("connect-src 'self'", `connect-src 'self' ${backendUrl}`));
const browser = await launchChromium(chromium);
try {
  const email = `bench.${Date.now()}@example.test`;
  const password = "correct horse";
  const made = await fetch(`${backendUrl}/auth/v1/signup`, {
    method: "POST", headers: { apikey: key, "content-type": "application/json" }, body: JSON.stringify({ email, password }),
  });
  if (!made.ok) throw new Error(`sign-up failed: ${await made.text()}`);
  const run = Date.now().toString(36);
  const box = { id: `${run}-box`, name: "Inbox", createdAt: 1_700_000_000_000 };
  const entries = Array.from({ length: count }, (_, i) => ({
    boxId: box.id,
    source: { fileName: "bench.sav", gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: 1, slotType: "box", boxIndex: i % 14, slotId: (i % 30) + 1 },
    speciesId: (i % 386) + 1, displayName: "PIKACHU", nickname: `MON${i}`, nature: "Hardy", heldItemId: 0, experience: 1000 + i,
    otName: "MAY", personality: i, abilitySlot: 1, isHiddenAbility: false, heldItemLabel: "None", friendship: 70, isEgg: false,
    isBadEgg: false, isShiny: false, moves: [{ id: 84, pp: 30 }, { id: 45, pp: 40 }],
    ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 }, evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 },
    id: `${run}-e${i}`, addedAt: 1_700_000_000_000 + i,
  }));
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  const page = await context.newPage();
  await installHostStub(page, {});
  // Every write request of the sync layer, and every data request: when it left, when its answer
  // was in, and how many rows a read answered (from its Content-Range).
  const recordRequests = (doc) => {
    if (!localStorage.getItem("lumivarrent.vault.v2")) {
      localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
      localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ confirmDestructive: false, onboardingSeen: true }));
      if (doc) localStorage.setItem("lumivarrent.vault.v2", doc);
    }
    const writes = (window.__writes = []);
    const requests = (window.__requests = []);
    const send = window.fetch;
    window.fetch = async (input, init) => {
      const u = String(input instanceof Request ? input.url : input);
      if (!u.includes("/rest/v1/")) return send(input, init);
      const method = init?.method ?? "GET";
      const w = { start: performance.now(), end: 0, method, table: u.split("/rest/v1/")[1].split("?")[0], rows: 0, completed: u.includes("status=eq.completed") };
      requests.push(w);
      if (u.includes("/rest/v1/vault_") && method !== "GET" && w.table !== "vault_revisions") writes.push(w);
      try {
        const res = await send(input, init);
        const range = /^(\d+)-(\d+)\//.exec(res.headers.get("content-range") ?? "");
        if (method === "GET" && range) w.rows = Number(range[2]) - Number(range[1]) + 1;
        return res;
      } finally { w.end = performance.now(); }
    };
  };
  await page.addInitScript(recordRequests, JSON.stringify({ version: 2, boxes: [box], entries }));
  await page.goto(url);
  await page.waitForSelector(".lm-shell");
  const dialog = page.locator(".lm-modal-auth");
  await page.locator(".lm-nav-item", { hasText: "Sign in" }).click();
  await dialog.getByLabel("Email").fill(email);
  await dialog.getByLabel("Password").fill(password);
  const t0 = await page.evaluate(() => performance.now());
  await dialog.locator(".lm-auth-submit").click();
  await page.waitForFunction((n) => window.__writes.filter((w) => w.end > 0).length >= n + 1, count, { timeout: 600_000, polling: 200 });
  const first = await page.evaluate(() => Math.max(...window.__writes.map((w) => w.end)));
  const firstMs = first - t0;
  const firstReads = await page.evaluate(() => window.__requests.filter((r) => r.method === "GET" && (r.table.startsWith("vault_") || r.table === "trades")));
  console.log(`first sync, ${count.toLocaleString("en")} entries to an empty account: ${(firstMs / 1000).toFixed(2)} s (${(firstMs / (count + 1)).toFixed(2)} ms a row, from the sign-in click), ${firstReads.length} reads of ${firstReads.reduce((n, r) => n + r.rows, 0)} rows`);

  // One change: an entry removed, pushed 800 ms later; timed from its first request to the answer.
  await page.waitForFunction(() => !document.querySelector(".lm-nav-sync"), null, { timeout: 60_000 });
  const samples = [];
  await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
  for (let i = 0; i < 5; i++) {
    const [before, asked] = await page.evaluate(() => [window.__writes.length, window.__requests.length]);
    await page.locator(".lm-grid .lm-slot", { has: page.locator(".lm-slot-name") }).first().click();
    const clicked = await page.evaluate(() => performance.now());
    await page.getByRole("button", { name: "Remove from Vault", exact: true }).click();
    await page.waitForFunction((n) => window.__writes.length > n && window.__writes[n].end > 0, before, { timeout: 30_000, polling: 20 });
    const w = await page.evaluate((n) => window.__writes[n], before);
    // A push with no row left uncertain by a lost answer reads no vault rows first; it ends by
    // reading the account's revision.
    const reads = await page.evaluate((n) => window.__requests.slice(n).filter((r) => r.method === "GET" && r.table.startsWith("vault_") && r.table !== "vault_revisions").length, asked);
    samples.push({ push: w.end - w.start, total: w.end - clicked, reads });
  }
  samples.sort((a, b) => a.push - b.push);
  const mid = samples[Math.floor(samples.length / 2)];
  const reads = Math.max(...samples.map((s) => s.reads));
  console.log(`one-entry push: median ${mid.push.toFixed(1)} ms for its request, ${mid.total.toFixed(0)} ms from the change (800 ms of it the debounce), ${reads} reads of the vault before it, ${samples.length} runs`);

  // A restart: the stored baseline matches the cloud, so the merge reads and sends nothing.
  await page.waitForFunction(() => !document.querySelector(".lm-nav-sync") && window.__requests.every((r) => r.end > 0), null, { timeout: 60_000 });
  const merges = [];
  for (let i = 0; i < 3; i++) {
    await page.reload();
    await page.waitForSelector(".lm-shell");
    await page.waitForFunction(() => window.__requests.some((r) => r.method === "GET") && !document.querySelector(".lm-nav-sync")
      && window.__requests.every((r) => r.end > 0), null, { timeout: 120_000, polling: 50 });
    await page.waitForTimeout(1500);
    merges.push(await page.evaluate(() => {
      const rs = window.__requests;
      const sync = rs.filter((r) => r.table.startsWith("vault_") || r.table === "trades" && r.method === "GET");
      return {
        ms: Math.max(...sync.map((r) => r.end)) - Math.min(...sync.map((r) => r.start)),
        reads: sync.filter((r) => r.method === "GET").length,
        rows: sync.filter((r) => r.method === "GET").reduce((n, r) => n + r.rows, 0),
        writes: sync.filter((r) => r.method !== "GET").length,
        others: rs.length - sync.length,
      };
    }));
  }
  merges.sort((a, b) => a.ms - b.ms);
  const m = merges[1];
  console.log(`sign-in merge after a restart, ${(count - samples.length).toLocaleString("en")} entries, stored baseline equal to the cloud: median ${m.ms.toFixed(0)} ms, ${m.reads} reads of the vault, its revision and trades (pages of 1,000) answering ${m.rows.toLocaleString("en")} rows, ${m.writes} writes (besides ${m.others} requests of the profile and the friends poll), ${merges.length} runs`);
  await context.close();

  // The poll's check with nothing changed: a second device of the account, open and synced, on a
  // clock the bench moves on a minute so that the poll comes round at once.
  const second = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  const other = await second.newPage();
  await other.clock.install();
  await installHostStub(other, {});
  await other.addInitScript(recordRequests, "");
  await other.goto(url);
  await other.waitForSelector(".lm-shell");
  await other.locator(".lm-nav-item", { hasText: "Sign in" }).click();
  const dialog2 = other.locator(".lm-modal-auth");
  await dialog2.getByLabel("Email").fill(email);
  await dialog2.getByLabel("Password").fill(password);
  await dialog2.locator(".lm-auth-submit").click();
  const settled = () => other.waitForFunction(() => window.__requests.length > 0 && !document.querySelector(".lm-nav-sync")
    && window.__requests.every((r) => r.end > 0), null, { timeout: 120_000, polling: 50 });
  await settled();
  await other.waitForTimeout(1500);
  await settled();
  const checks = [];
  for (let i = 0; i < 3; i++) {
    const n = await other.evaluate(() => window.__requests.length);
    await other.clock.fastForward(60_000);
    await other.waitForFunction((k) => window.__requests.length > k, n, { timeout: 30_000, polling: 20 });
    await other.waitForTimeout(1000);
    await settled();
    checks.push(await other.evaluate((k) => {
      const rs = window.__requests.slice(k);
      // The sync's part: the revision, and the trades completed since this device last settled one.
      const sync = rs.filter((r) => r.table.startsWith("vault_") || (r.table === "trades" && r.completed));
      return {
        ms: Math.max(...sync.map((r) => r.end)) - Math.min(...sync.map((r) => r.start)),
        tables: sync.map((r) => `${r.table} ${r.rows}`).join(", "),
        rows: sync.reduce((t, r) => t + r.rows, 0),
        others: rs.length - sync.length,
      };
    }, n));
  }
  checks.sort((a, b) => a.ms - b.ms);
  const c = checks[1];
  console.log(`poll's check on an open second device, ${(count - samples.length).toLocaleString("en")} entries, nothing changed: median ${c.ms.toFixed(0)} ms, reads ${c.tables} (${c.rows} rows; the friends poll beside it made ${c.others} requests), ${checks.length} runs`);
  await second.close();
} finally {
  await browser.close();
  server.close();
  await backend.close();
}
