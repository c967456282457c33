// A collector's vault of thousands in the real window: Team Builder's and Compare's pickers
// opened, picked from and closed by real input, and a vault file of 40,000 imported through the
// toolbar's Import with its busy control on screen before the page is held up.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { desktopShot, freshStart, waitFor } from "./webdriver.mjs";
import { hostForFile } from "./shared-host.mjs";
import { benchVaultDocument } from "../../../scripts/lib/bench-vault.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { packedVaultText } from "../../../scripts/lib/stored-vault.mjs";

const shared = hostForFile();
const page = () => shared.page();
const prefs = { "lumivarrent.vault.gen3MigratedAt": "1", "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }) };
const navTo = (label) => page().click(`//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .=${JSON.stringify(label)}]]`, "xpath");
const key = (value) => page().cmd("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
const tab = "\uE004";
const enter = "\uE007";

// The picker's buttons as drawn: name, and whether it can be picked.
const pickerItems = () => page().execute(`return [...document.querySelectorAll(".lm-modal-picker .lm-picker-item")].map((b) =>
  ({ name: b.querySelector(".lm-picker-name").textContent, off: b.disabled }));`);
const pickerOpen = () => waitFor(async () => { const items = await pickerItems(); return items.length > 0 && items; }, 30000, "the picker");
const pickerClosed = () => waitFor(async () => page().execute(`return !document.querySelector(".lm-modal-picker");`), 30000, "the picker to close");
// Scrolled to the list's end at once, as a drag of its scrollbar does, until its last entry is
// drawn there.
const scrollToEnd = () => waitFor(() => page().execute(`
  const grid = document.querySelector(".lm-modal-picker .lm-picker-grid");
  grid.scrollTop = grid.scrollHeight;
  const last = [...grid.querySelectorAll(".lm-picker-line")].at(-1);
  return !!last && last.nextElementSibling === null && grid.scrollTop + grid.clientHeight >= grid.scrollHeight - 1;`), 10000, "the picker's last entry");
const clickLast = () => page().click(`(//*[contains(@class, "lm-modal-picker")]//button[contains(@class, "lm-picker-item")])[last()]`, "xpath");

test("at 10,000 the pickers of Team Builder and Compare open, pick by pointer and keyboard and close, three times each, and take the entry chosen", async () => {
  const doc = realisticVaultDocument(10000);
  const name = (e) => e.displayName;
  // The picker lists the vault box by box; these vaults fill their boxes in order.
  const boxOrder = new Map(doc.boxes.map((b, i) => [b.id, i]));
  const listed = [...doc.entries].sort((a, b) => boxOrder.get(a.boxId) - boxOrder.get(b.boxId));
  assert.deepEqual(listed, doc.entries);
  await freshStart(page(), { ...prefs, "lumivarrent.vault.v2": packedVaultText(doc) });

  await navTo("Team Builder");
  const slotNames = () => page().execute(`return [...document.querySelectorAll(".lm-team-slot-name")].map((n) => n.textContent);`);
  // By pointer the first entry, then the last after scrolling, then by keyboard the first that
  // can still be picked (Tab from the close button, Return).
  const picks = [];
  for (const way of ["first", "last", "keyboard"]) {
    await page().click(".lm-team-slot-add");
    const items = await pickerOpen();
    assert.ok(items.length < 200, `${items.length} buttons drawn at once`);
    assert.equal(await page().execute(`return document.querySelector(".lm-modal-picker .lm-picker-group").textContent;`), "Inbox30");
    if (way === "first") {
      await page().click(".lm-modal-picker .lm-picker-item");
      picks.push(name(listed[0]));
    } else if (way === "last") {
      await desktopShot(page(), "desktop-team-picker-10000");
      await scrollToEnd();
      await clickLast();
      picks.push(name(listed.at(-1)));
    } else {
      assert.deepEqual(items.slice(0, 2).map((i) => i.off), [true, false]);
      await key(tab);
      await key(enter);
      picks.push(name(listed[1]));
    }
    await pickerClosed();
    assert.deepEqual(await slotNames(), picks);
  }
  assert.equal(await page().execute(`return document.querySelector(".lm-box-count").textContent;`), "3 / 6 chosen");
  // The last pick is on the team: at the list's end its button cannot be picked again.
  await page().click(".lm-team-slot-add");
  await pickerOpen();
  await scrollToEnd();
  assert.deepEqual((await pickerItems()).at(-1), { name: name(listed.at(-1)), off: true });
  await page().click(".lm-modal-picker .lm-modal-close");
  await pickerClosed();

  await navTo("Compare");
  const details = (side) => page().execute(`
    const card = document.querySelectorAll(".lm-compare-card")[arguments[0]];
    const row = (label) => [...card.querySelectorAll(".lm-info-row")].find((r) => r.firstElementChild.textContent === label)?.lastElementChild.textContent;
    return card.querySelector(".lm-primary-action") ? null : { title: card.querySelector("h2").textContent, nature: row("Nature"), ot: row("OT") };`, [side]);
  const expected = (e) => ({ title: name(e), nature: e.nature, ot: e.otName });
  const choose = (side) => page().click(`.lm-compare-grid > .lm-compare-card:nth-child(${side + 1}) .lm-primary-action`);
  // Side A the first entry, side B the last, then side A again by keyboard: one entry may stand
  // on both sides, so the first one is picked again.
  await choose(0);
  await pickerOpen();
  await page().click(".lm-modal-picker .lm-picker-item");
  await pickerClosed();
  assert.deepEqual(await details(0), expected(listed[0]));
  await choose(1);
  await pickerOpen();
  await scrollToEnd();
  await clickLast();
  await pickerClosed();
  assert.deepEqual(await details(1), expected(listed.at(-1)));
  await page().click(".lm-compare-grid > .lm-compare-card:nth-child(1) .lm-ghost-action");
  await choose(0);
  assert.ok((await pickerOpen()).every((i) => !i.off));
  await desktopShot(page(), "desktop-compare-picker-10000");
  await key(tab);
  await key(enter);
  await pickerClosed();
  assert.deepEqual([await details(0), await details(1)], [expected(listed[0]), expected(listed.at(-1))]);
  assert.equal(await page().execute(`return document.querySelector(".lm-box-count").textContent;`), "2 / 2 picked");
});

// The frame that first shows the busy control, and whether every frame until the toast showed
// it, seen from animation-frame callbacks; painted is the first task after that frame.
const importProbe = `
  const p = window.__importProbe = { frames: 0, idle: 0 };
  window.addEventListener("change", () => {
    const t0 = performance.now();
    const busy = () => !!document.querySelector(".lm-vault-toolbar [aria-busy=true]");
    const frame = () => {
      const toast = document.querySelector(".lm-toast")?.textContent;
      if (toast) { p.toast = toast; p.busyAtToast = busy(); return; }
      if (busy()) {
        p.frames++;
        if (p.paintedAt === undefined) {
          p.paintedAt = -1;
          const control = document.querySelector(".lm-vault-toolbar [aria-busy=true]");
          p.label = [control.textContent.trim(), control.querySelector(".lm-spinner")?.getAttribute("aria-label")];
          // Stored still as before the import: the control came before the heavy work.
          p.storedAtPaint = localStorage.getItem("lumivarrent.vault.v2");
          setTimeout(() => { p.paintedAt = performance.now() - t0; }, 0);
        }
      } else if (p.paintedAt !== undefined) p.idle++;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, true);`;

test("a vault file of 40,000 shows its Import control busy before the page is held up, and until the toast", async () => {
  // Entries of the benchmarks' vault: 40,000 of them fit the window's storage.
  const doc = benchVaultDocument(40000);
  const file = join(shared.app.dataHome, "collection-40000.json");
  writeFileSync(file, JSON.stringify(doc, null, 2));
  try {
    await freshStart(page(), prefs);
    await navTo("Vault");
    await waitFor(async () => page().execute(`return !!document.querySelector(".lm-vault-toolbar input[type=file]");`), 10000, "the toolbar");
    const storedBefore = await page().execute(`return localStorage.getItem("lumivarrent.vault.v2");`);
    await page().execute(importProbe);
    const input = await page().cmd("POST", "/element", { using: "css selector", value: ".lm-vault-toolbar input[type=file]" });
    await page().cmd("POST", `/element/${Object.values(input)[0]}/value`, { text: file });
    const shown = await waitFor(() => page().execute(`const p = window.__importProbe; return p.paintedAt > 0 && p;`), 30000, "the busy control");
    const done = await waitFor(() => page().execute(`return window.__importProbe.toast && window.__importProbe;`), 180000, "the import's toast");
    assert.equal(done.toast, `Imported 40000 Pokémon into ${doc.boxes.length} boxes.`);
    assert.deepEqual(shown.label, ["Import", "Importing"]);
    assert.equal(shown.storedAtPaint, storedBefore);
    // Aimed at 200 ms (the benchmark prints it); the bound leaves room for a loaded machine,
    // where the frame before the heavy work still shows it, as the stored text above says.
    assert.ok(shown.paintedAt < 1000, `the busy control painted ${shown.paintedAt.toFixed(0)} ms after the file's choice`);
    assert.deepEqual({ idle: done.idle, busyAtToast: done.busyAtToast }, { idle: 0, busyAtToast: false });
    const after = await page().execute(`return { count: [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).querySelector(".lm-nav-count").textContent,
      label: document.querySelector(".lm-vault-toolbar .lm-topbar-action-label").textContent.trim() };`);
    assert.deepEqual(after, { count: "40000", label: "Import" });
  } finally {
    rmSync(file, { force: true });
  }
});
