// What the web view draws outside the page, read off the X server's screen under real input: a
// control's tooltip after a click that opened a dialog or menu, the picture a dragged card is
// carried as, and the bulk bar's menu over the cards, in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { freshStart, popupWindows, realInput, recordToasts, screenShot, shownToasts, waitFor } from "./webdriver.mjs";
import { ownWindowForFile } from "./shared-host.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";

const shared = ownWindowForFile({ screen: true });
const page = shared.page;
const doc = realisticVaultDocument(240);
const storage = (theme) => ({
  "lumivarrent.theme": theme,
  "lumivarrent.vault.v2": JSON.stringify(doc),
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
});
const nav = (label) => `//button[contains(@class, "lm-nav-item")][.//span[normalize-space()=${JSON.stringify(label)}]]`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shown = (css) => page().execute(`return !!document.querySelector(arguments[0]);`, [css]);

async function openVault(input) {
  await input.click(nav("Vault"));
  await waitFor(async () => page().execute(`return document.querySelectorAll(".lm-grid .lm-slot .lm-slot-name").length >= 12;`), 30000, "the vault's grid");
}

// The mean colour of each 12-pixel block of a part of the screen, but those the pointer covers.
function blocks(screen, rect, pointer) {
  const out = [];
  for (let by = 0; by + 12 <= rect.height; by += 12) {
    for (let bx = 0; bx + 12 <= rect.width; bx += 12) {
      if (pointer && Math.abs(rect.x + bx + 6 - pointer.x) < 24 && Math.abs(rect.y + by + 6 - pointer.y) < 30) continue;
      const sum = [0, 0, 0];
      for (let y = 0; y < 12; y++) for (let x = 0; x < 12; x++) screen.at(rect.x + bx + x, rect.y + by + y).forEach((v, i) => (sum[i] += v));
      out.push({ at: [bx, by], rgb: sum.map((v) => Math.round(v / 144)) });
    }
  }
  return out;
}
const apart = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

test("a click that opens a dialog or menu leaves no tooltip of its control over it, also when the pointer moved onto the control at once", async () => {
  await freshStart(page(), storage("light"));
  const input = await realInput(shared.app);
  await input.click(nav("Pokédex"));
  // A pointer that rests on the control shows its tooltip: what is looked for below is there.
  input.moveTo(await input.centre(".lm-topbar-plan"));
  await waitFor(() => popupWindows(shared.app).length === 1, 10000, "the tooltip of a resting pointer");
  input.moveTo({ x: 600, y: 790 });
  await waitFor(() => popupWindows(shared.app).length === 0, 10000, "the tooltip to go");

  const cases = [
    ["Plan completion", () => input.click(nav("Pokédex")), ".lm-topbar-plan", ".lm-modal-backdrop", () => page().click(".lm-modal-close")],
    ["a box of the move menu", async () => {
      await openVault(input);
      await recordToasts(page());
      await input.click(".lm-detail-actions .lm-move-wrap .lm-primary-action");
    }, ".lm-move-menu .lm-move-menu-item:last-child", null, null],
  ];
  const seen = {};
  for (const [what, reach, control, opened, close] of cases) {
    await reach();
    for (const how of ["at once", "resting"]) {
      if (how === "resting") {
        if (!close) continue;
        input.moveTo(await input.centre(control));
        await waitFor(() => popupWindows(shared.app).length === 1, 10000, `the tooltip of ${what}`);
        await input.click(control);
      } else await input.clickAtOnce(control);
      if (opened) await waitFor(() => shown(opened), 10000, `what ${what} opens`);
      else await waitFor(async () => (await shownToasts(page())).some((t) => t.startsWith("Moved to")), 10000, "the move");
      // Well past the tooltip's delay.
      await sleep(1500);
      seen[`${what}, ${how}`] = popupWindows(shared.app).length;
      if (close) {
        await close();
        await waitFor(async () => !(await shown(opened)), 10000, `${what}'s dialog to close`);
      }
    }
  }
  assert.deepEqual(seen, {
    "Plan completion, at once": 0, "Plan completion, resting": 0,
    "a box of the move menu, at once": 0,
  });
});

for (const theme of ["light", "dark"]) {
  test(`in the ${theme} theme a dragged card is carried as the card alone, and the bulk bar's menu hides the cards under it`, async () => {
    await freshStart(page(), storage(theme));
    const input = await realInput(shared.app);
    await openVault(input);
    const card = await page().execute(`const r = document.querySelector(".lm-grid .lm-slot:nth-child(2)").getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`);
    const rect = { x: Math.round(card.x), y: Math.round(card.y), width: Math.floor(card.width), height: Math.floor(card.height) };
    // The card as the page draws it, its sprite loaded, the pointer elsewhere.
    await waitFor(() => page().execute(`const i = document.querySelector(".lm-grid .lm-slot:nth-child(2) img"); return !i || (i.complete && i.naturalWidth > 0);`), 10000, "the card's sprite");
    input.moveTo({ x: 600, y: 790 });
    await sleep(300);
    const drawn = blocks(shared.x.screen(), rect);
    // Held a little left of its middle: the hover card opens right of the pointer, over it.
    const hold = { x: rect.x + 30, y: rect.y + rect.height / 2 };
    input.moveTo(hold);
    input.moveTo({ x: hold.x + 2, y: hold.y + 1 });
    await waitFor(() => shown(".lm-hover-preview"), 10000, "the hover card");
    input.press();
    let icon;
    try {
      for (let i = 1; i <= 12; i++) {
        input.moveTo({ x: hold.x + i * 25, y: hold.y + i * 4 });
        await sleep(50);
      }
      icon = await waitFor(() => popupWindows(shared.app).find((w) => w.width > 40), 10000, "the drag's picture");
      await sleep(300);
      const screen = shared.x.screen();
      screenShot(screen, `desktop-drag-image-${theme}`, { x: icon.x - 20, y: icon.y - 20, width: icon.width + 40, height: icon.height + 40 });
      assert.ok(Math.abs(icon.width - card.width) <= 1 && Math.abs(icon.height - card.height) <= 1, `the picture is ${icon.width} × ${icon.height}, the card ${card.width} × ${card.height}`);
      const pointer = { x: hold.x + 12 * 25, y: hold.y + 12 * 4 };
      const carried = blocks(screen, { ...rect, x: icon.x, y: icon.y }, pointer);
      const off = carried.filter((b) => apart(b.rgb, drawn.find((d) => d.at.join() === b.at.join()).rgb) > 24);
      assert.deepEqual(off.map((b) => b.at), [], "parts of the picture unlike the card");
    } finally {
      input.release();
    }
    // Off the cards: a pointer resting on one after the drop has its tooltip shown, a popup too.
    input.moveTo({ x: 600, y: 790 });
    await waitFor(() => popupWindows(shared.app).length === 0, 10000, "the drag's end");

    // The bulk bar's menu, open over the cards.
    await input.click(`//button[normalize-space()="Select"]`);
    await input.click(`//button[normalize-space()="Select all visible"]`);
    await input.click(`//button[@aria-label="Move selected to box"]`);
    await waitFor(() => shown(".lm-bulk-move-menu .lm-move-menu-item"), 10000, "the menu");
    input.moveTo({ x: 600, y: 790 });
    await sleep(500);
    const { menu, texts } = await page().execute(`
      const box = (r) => ({ x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) });
      const m = document.querySelector(".lm-bulk-move-menu");
      const range = document.createRange();
      const texts = [...m.querySelectorAll(".lm-move-menu-item")].map((item) => { range.selectNodeContents(item); return box(range.getBoundingClientRect()); });
      return { menu: box(m.getBoundingClientRect()), texts };`);
    const screen = shared.x.screen();
    screenShot(screen, `desktop-bulk-menu-${theme}`, { x: menu.x - 30, y: menu.y - 30, width: menu.width + 60, height: menu.height + 60 });
    // Away from its items' names, the menu is its own colour throughout.
    const nearText = (x, y) => texts.some((t) => x > t.x - 4 && x < t.x + t.width + 4 && y > t.y - 4 && y < t.y + t.height + 4);
    const colours = new Set();
    for (let y = menu.y + 10; y < menu.y + menu.height - 10; y += 2) {
      for (let x = menu.x + 10; x < menu.x + menu.width - 10; x += 2) if (!nearText(x, y)) colours.add(screen.at(x, y).join());
    }
    assert.equal(colours.size, 1, `colours in the menu's background: ${[...colours].slice(0, 6).join(" ")}`);
    input.key("Escape");
  });
}
