// The real window at its default size: the vault view with the detail card's head and first
// section beside two whole rows of the grid, a move menu that is whole and takes real clicks, and
// a page with no endless animation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { recordToasts, shownToasts, waitFor } from "./webdriver.mjs";
import { hostForFile } from "./shared-host.mjs";

const { page } = hostForFile();

const boxes = [0, 1, 2, 3, 4].map((i) => ({ id: `b${i}`, name: i === 0 ? "Inbox" : `Box ${i + 1}`, createdAt: i }));
const vault = {
  version: 2,
  boxes,
  entries: Array.from({ length: 12 }, (_, i) => ({
    id: `e${i}`, boxId: "b0", speciesId: 1 + i, displayName: `Species #${1 + i}`, nickname: "", nature: "Timid", experience: 8000,
    personality: 100 + i, abilitySlot: 1, moves: [{ id: 33, pp: 35 }], addedAt: 1_700_000_000_000 - i,
    ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 },
    source: { fileName: "firered.sav", gameName: "Pokemon FireRed", trainerName: "RED", trainerId: 7, slotType: "box", boxIndex: 0, slotId: 1 + i },
  })),
};

const shot = async (name) => {
  if (process.env.LUMI_DESKTOP_SHOTS) {
    writeFileSync(`${process.env.LUMI_DESKTOP_SHOTS}/${name}.png`, Buffer.from(await page().cmd("GET", "/screenshot"), "base64"));
  }
};

test("at the default window the vault view keeps the detail card and two rows in view, and the move menu takes real clicks", async () => {
  await page().execute(`localStorage.setItem("lumivarrent.vault.v2", arguments[0]); localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");`,
                       [JSON.stringify(vault)]);
  await page().navigate("lumivarrent://localhost/index.html");
  await waitFor(async () => page().execute(`return !!document.querySelector(".lm-shell");`), 15000, "the page");
  assert.equal(await page().execute(`return innerWidth + "x" + innerHeight;`), "1200x800");
  await page().click(".lm-nav .lm-nav-item:nth-child(2)");
  await waitFor(async () => page().execute(`return document.querySelectorAll(".lm-grid .lm-slot").length === 12;`), 10000, "the grid");

  const layout = await page().execute(`
    const inView = (sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; };
    const rows = new Set([...document.querySelectorAll(".lm-grid .lm-slot")]
      .map((s) => s.getBoundingClientRect()).filter((r) => r.top >= 0 && r.bottom <= innerHeight).map((r) => Math.round(r.top)));
    const squeezed = [...document.querySelectorAll(".lm-detail-card .lm-info-card")]
      .filter((c) => c.scrollHeight > c.clientHeight + 1 || c.clientHeight < 30).length;
    const endless = document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations === Infinity).length;
    return { head: inView(".lm-detail-head"), hero: inView(".lm-detail-hero"), first: inView(".lm-detail-card .lm-info-card"),
             rows: rows.size >= 2, squeezed, endless };`);
  assert.deepEqual(layout, { head: true, hero: true, first: true, rows: true, squeezed: 0, endless: 0 });
  await shot("desktop-vault-1200x800");

  await page().click(".lm-detail-actions .lm-move-wrap .lm-primary-action");
  const menu = await waitFor(async () => page().execute(`
    const items = [...document.querySelectorAll(".lm-move-menu .lm-move-menu-item")];
    return items.length > 0 && items.map((e) => {
      const r = e.getBoundingClientRect();
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
      return inside && document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) === e;
    });`), 5000, "the move menu");
  assert.deepEqual(menu, [true, true, true, true]);
  await shot("desktop-vault-move-menu-1200x800");
  await recordToasts(page());
  await page().click(".lm-move-menu .lm-move-menu-item:last-child");
  assert.deepEqual(await waitFor(async () => { const t = await shownToasts(page()); return t.length > 0 && t; }, 5000, "the toast"), ["Moved to Box 5."]);
});
