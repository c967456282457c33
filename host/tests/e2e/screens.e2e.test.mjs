// The real window at its default size, where the player looks: a keyboard focus ring on a
// prompt's buttons, Compare naming the level a box creature's card shows, and a file that is no
// save, or is too large, said to be unreadable in the main area. With LUMI_DESKTOP_SHOTS set,
// pictures of them in both themes are kept there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pickFileInDialog, startHost, waitFor } from "./webdriver.mjs";

let app;
const page = () => app.session;
const themes = ["light", "dark"];

before(async () => {
  app = await startHost();
});

after(async () => {
  await app?.stop();
});

// The driver's picture is the last frame the window painted, which can lag the page by a second
// under software rendering: two frames and a pause first.
const shot = async (name) => {
  if (process.env.LUMI_DESKTOP_SHOTS) {
    await page().executeAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 1500)));`);
    writeFileSync(`${process.env.LUMI_DESKTOP_SHOTS}/${name}.png`, Buffer.from(await page().cmd("GET", "/screenshot"), "base64"));
  }
};

// Two creatures from a PC box at the experience of level 100 on their growth table: a box record
// stores no level of its own.
const boxEntry = (i, speciesId, name) => ({
  id: `e${i}`, boxId: "b0", speciesId, displayName: name, nickname: "", nature: "", heldItemId: 0, experience: 1_059_860, otName: "ROG",
  personality: 0, abilitySlot: 1, isHiddenAbility: false, friendship: 70, isEgg: false, isBadEgg: false, isShiny: false,
  moves: [{ id: 33, pp: 35 }], addedAt: 1_700_000_000_000 - i,
  source: { fileName: "red.sav", gameName: "Pokemon Red", trainerName: "ROG", trainerId: 25582, slotType: "box", boxIndex: 0, slotId: i + 1 },
});
const vault = { version: 2, boxes: [{ id: "b0", name: "Inbox", createdAt: 0 }], entries: [boxEntry(0, 6, "CHARIZARD"), boxEntry(1, 3, "VENUSAUR")] };

// A fresh start of the page in that theme, on that vault.
async function start(theme) {
  await page().execute(
    `localStorage.clear();
     localStorage.setItem("lumivarrent.theme", arguments[0]);
     localStorage.setItem("lumivarrent.vault.v2", arguments[1]);
     localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
     localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ onboardingSeen: true }));`,
    [theme, JSON.stringify(vault)]);
  await page().navigate("lumivarrent://localhost/index.html");
  await waitFor(async () => page().execute(`return !!document.querySelector(".lm-shell");`), 15000, "the page");
  assert.equal(await page().execute(`return innerWidth + "x" + innerHeight;`), "1200x800");
}
const navTo = (label) => page().click(`//button[contains(@class, "lm-nav-item")][.//span[normalize-space()=${JSON.stringify(label)}]]`, "xpath");

async function pressTab() {
  await page().cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE004" }, { type: "keyUp", value: "\uE004" }] }] });
}

test("a prompt's buttons show a focus ring of their own when the keyboard reaches them", async () => {
  await start("light");
  await navTo("Vault");
  await page().clickButton("+ New Box");
  await waitFor(async () => page().execute(`return document.activeElement?.matches(".lm-modal-question input");`), 5000, "the prompt's field");
  const rings = [];
  for (let i = 0; i < 2; i++) {
    await pressTab();
    rings.push(await page().execute(`
      const e = document.activeElement, cs = getComputedStyle(e);
      return { button: e.textContent.trim(), style: cs.outlineStyle, wide: parseFloat(cs.outlineWidth) >= 2 };`));
  }
  assert.deepEqual(rings, [{ button: "Cancel", style: "solid", wide: true }, { button: "OK", style: "solid", wide: true }]);
  await shot("desktop-prompt-focus-light");
  await page().clickButton("Cancel");
});

test("Compare gives two box creatures the level their cards show, in both themes", async () => {
  for (const theme of themes) {
    await start(theme);
    await navTo("Compare");
    for (const [side, name] of [[1, "CHARIZARD"], [2, "VENUSAUR"]]) {
      await page().click(`(//section[contains(@class, "lm-compare-card")])[${side}]//button[normalize-space()="Choose Pokémon"]`, "xpath");
      await page().click(`//button[contains(@class, "lm-picker-item")][contains(., ${JSON.stringify(name)})]`, "xpath");
    }
    const seen = await waitFor(async () => page().execute(`
      const rows = [...document.querySelectorAll(".lm-compare-verdict .lm-info-row")].map((r) => r.textContent);
      const levels = [...document.querySelectorAll(".lm-compare-card .lm-info-row")].filter((r) => r.firstElementChild?.textContent === "Level").map((r) => r.textContent);
      return rows.length > 0 && { level: rows[1], levels };`), 5000, "the verdict");
    assert.deepEqual(seen, { level: "Level100 vs 100 → tie", levels: ["Level100", "Level100"] }, theme);
    await shot(`desktop-compare-box-${theme}`);
    await page().execute(`document.querySelector(".lm-compare-verdict").scrollIntoView({ block: "end" });`);
    await shot(`desktop-compare-box-verdict-${theme}`);
  }
});

test("a file that is no save, and one too large, say so in the main area, in both themes", async () => {
  const dir = mkdtempSync(join(tmpdir(), "lumi-screens-"));
  const notes = join(dir, "notes.sav");
  writeFileSync(notes, "Shopping list\n- milk\n- eggs\n".repeat(250));
  // 17 MB that take no room: the page refuses the file by its size before reading it.
  const rom = join(dir, "rom.sav");
  writeFileSync(rom, "");
  truncateSync(rom, 17_000_000);

  const inView = (sel) => page().execute(`
    const e = document.querySelector(arguments[0]);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;`, [sel]);
  for (const theme of themes) {
    await start(theme);
    await page().click(".lm-import-btn");
    await pickFileInDialog(app.host.pid, notes);
    const empty = await waitFor(async () => page().execute(`
      const e = document.querySelector(".lm-main .lm-grid-empty");
      return e?.querySelector("h3").textContent === "The file could not be read" && e.querySelector("p").textContent;`), 15000, "the unread file's state");
    assert.match(empty, /^notes\.sav: Unrecognised save size/);
    assert.equal(await inView(".lm-main .lm-grid-empty"), true);
    await shot(`desktop-rejected-text-file-${theme}`);

    await page().click(".lm-import-btn");
    await pickFileInDialog(app.host.pid, rom);
    const banner = await waitFor(async () => page().execute(`return document.querySelector(".lm-main .lm-import-banner")?.textContent;`), 15000, "the refusal");
    assert.match(banner, /^That file is 16\.2 MB — too large to be a save\./);
    assert.equal(await inView(".lm-main .lm-import-banner"), true);
    await shot(`desktop-rejected-too-large-${theme}`);
  }
});
