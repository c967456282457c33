// The real window at its default size, in both themes: a vault of 100 boxes keeps its toolbar and
// grid where one box has them, a box with a long name is shortened in its tab and title, and the
// hover card goes with a card that a filter takes off the grid, while the pointer stays put.
import { test } from "node:test";
import assert from "node:assert/strict";
import { desktopShot, deviceStorage, freshStart, waitFor } from "./webdriver.mjs";
import { hostForFile } from "./shared-host.mjs";

const { page } = hostForFile();
const longName = "Legendary Birds & Co";
const names = ["MEOWTH", "NIDORAN♀", "NIDORAN♂", "PIKACHU", "CHARMANDER", "SQUIRTLE"];
const species = [52, 29, 32, 25, 4, 7];

// The named creatures in the second box of `boxCount`, which has the long name.
function storage(theme, boxCount) {
  const boxes = Array.from({ length: boxCount }, (_, i) => ({ id: `b${i}`, name: i === 1 ? longName : `Box ${i + 1}`, createdAt: i }));
  const entries = names.map((name, i) => ({
    id: `e${i}`, boxId: boxes[Math.min(1, boxCount - 1)].id, speciesId: species[i], displayName: name, nickname: "", nature: "Timid",
    experience: 8000, personality: 100 + i, abilitySlot: 1, moves: [{ id: 33, pp: 35 }], addedAt: 1_700_000_000_000 - i,
    source: { fileName: "firered.sav", gameName: "Pokemon FireRed", trainerName: "RED", trainerId: 7, slotType: "box", boxIndex: 0, slotId: i + 1 },
  }));
  return { ...deviceStorage(theme, entries), "lumivarrent.vault.v2": JSON.stringify({ version: 2, boxes, entries }) };
}

const openVault = async () => {
  await page().click(`//button[contains(@class, "lm-nav-item")][.//span[normalize-space()="Vault"]]`, "xpath");
  await waitFor(async () => page().execute(`return !!document.querySelector(".lm-vault-toolbar");`), 10000, "the vault view");
};
const places = () => page().execute(`
  const top = (sel) => document.querySelector(sel)?.getBoundingClientRect().top ?? null;
  return { toolbar: top(".lm-vault-toolbar"), grid: top(".lm-grid") ?? top(".lm-grid-empty") };`);
const pointerTo = (x, y) => page().cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
  actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) }] }] });

test("a hundred boxes keep the toolbar and grid where one box has them; a long box name is shortened, whole in its tooltips", async () => {
  for (const theme of ["light", "dark"]) {
    await freshStart(page(), storage(theme, 1));
    assert.equal(await page().execute(`return innerWidth + "x" + innerHeight;`), "1200x800");
    await openVault();
    const one = await places();

    await freshStart(page(), storage(theme, 100));
    await openVault();
    assert.deepEqual(await places(), one, `${theme}: the toolbar and grid with 100 boxes`);
    // One row as long as its hundred tabs, of which those near its view are drawn.
    const strip = await page().execute(`
      const tabs = [...document.querySelectorAll(".lm-vault-box-tab")];
      const row = document.querySelector(".lm-vault-box-tabs");
      return { someDrawn: tabs.length > 5 && tabs.length < 100, rows: new Set(tabs.map((t) => Math.round(t.getBoundingClientRect().top))).size, long: row.scrollWidth > 100 * 60 };`);
    assert.deepEqual(strip, { someDrawn: true, rows: 1, long: true });
    await desktopShot(page(), `desktop-vault-100-boxes-${theme}`);

    await page().click(`//button[contains(@class, "lm-vault-box-tab")][@title=${JSON.stringify(longName)}]`, "xpath");
    const shown = await waitFor(async () => page().execute(`
      const title = document.querySelector(".lm-topbar .lm-box-title");
      const tab = document.querySelector(".lm-vault-box-tab-active .lm-vault-box-tab-name");
      const lines = (e) => { const r = document.createRange(); r.selectNodeContents(e); return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size; };
      return document.querySelectorAll(".lm-grid .lm-slot").length === ${names.length} && {
        title: title.title, titleLines: lines(title), titleCut: title.scrollWidth > title.clientWidth,
        tabCut: tab.scrollWidth > tab.clientWidth, importLines: lines(document.querySelector(".lm-import-btn")) };`), 10000, "the long-named box");
    assert.deepEqual(shown, { title: longName, titleLines: 1, titleCut: true, tabCut: true, importLines: 1 });
    assert.deepEqual(await places(), one, `${theme}: the toolbar and grid in the long-named box`);
    await desktopShot(page(), `desktop-vault-long-box-name-${theme}`);
  }
});

test("after a filter the hover card shows only a card under the pointer, never one the filter took away", async () => {
  for (const theme of ["light", "dark"]) {
    await freshStart(page(), storage(theme, 2));
    await openVault();
    await page().click(`//button[contains(@class, "lm-vault-box-tab")][@title=${JSON.stringify(longName)}]`, "xpath");
    await waitFor(async () => page().execute(`return document.querySelectorAll(".lm-grid .lm-slot").length === ${names.length};`), 10000, "the grid");
    const first = await page().execute(`const r = document.querySelector(".lm-grid .lm-slot").getBoundingClientRect(); return { x: r.left + 40, y: r.top + 50 };`);
    await pointerTo(first.x, first.y);
    await pointerTo(first.x + 4, first.y + 2);
    const hovered = () => page().execute(`return document.querySelector(".lm-hover-preview .lm-hover-preview-name")?.textContent ?? null;`);
    assert.equal(await waitFor(hovered, 5000, "MEOWTH's hover card"), "MEOWTH");

    // The filter as typed into the search field, the pointer standing still over MEOWTH's place.
    await page().execute(`const s = document.querySelector(".lm-filter-bar .lm-search-input"); s.value = "nido"; s.dispatchEvent(new Event("input", { bubbles: true }));`);
    await waitFor(async () => page().execute(`return [...document.querySelectorAll(".lm-grid .lm-slot-name")].map((n) => n.textContent).join() === "NIDORAN♀,NIDORAN♂";`), 5000, "the filtered grid");
    await waitFor(async () => (await hovered()) === null, 5000, "MEOWTH's hover card to go");
    await pointerTo(first.x + 8, first.y + 4);
    assert.equal(await waitFor(hovered, 5000, "the hover card of the card now under the pointer"), "NIDORAN♀");
    await desktopShot(page(), `desktop-hover-after-filter-${theme}`);
  }
});
