// The real window at its default size: Compare names the level a box creature's card shows. With
// LUMI_DESKTOP_SHOTS set, pictures of it in both themes are kept there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { desktopShot, deviceStorage, freshStart, waitFor } from "./webdriver.mjs";
import { hostForFile } from "./shared-host.mjs";

const { page } = hostForFile();

// Two creatures from a PC box at the experience of level 100 on their growth table: a box record
// stores no level of its own.
const boxEntry = (i, speciesId, name) => ({
  id: `e${i}`, boxId: "b0", speciesId, displayName: name, nickname: "", nature: "", heldItemId: 0, experience: 1_059_860, otName: "ROG",
  personality: 0, abilitySlot: 1, isHiddenAbility: false, friendship: 70, isEgg: false, isBadEgg: false, isShiny: false,
  moves: [{ id: 33, pp: 35 }], addedAt: 1_700_000_000_000 - i,
  source: { fileName: "red.sav", gameName: "Pokemon Red", trainerName: "ROG", trainerId: 25582, slotType: "box", boxIndex: 0, slotId: i + 1 },
});

test("Compare gives two box creatures the level their cards show, in both themes", async () => {
  for (const theme of ["light", "dark"]) {
    await freshStart(page(), deviceStorage(theme, [boxEntry(0, 6, "CHARIZARD"), boxEntry(1, 3, "VENUSAUR")]));
    assert.equal(await page().execute(`return innerWidth + "x" + innerHeight;`), "1200x800");
    await page().click(`//button[contains(@class, "lm-nav-item")][.//span[normalize-space()="Compare"]]`, "xpath");
    for (const [side, name] of [[1, "CHARIZARD"], [2, "VENUSAUR"]]) {
      await page().click(`(//section[contains(@class, "lm-compare-card")])[${side}]//button[normalize-space()="Choose Pokémon"]`, "xpath");
      await page().click(`//button[contains(@class, "lm-picker-item")][contains(., ${JSON.stringify(name)})]`, "xpath");
    }
    const seen = await waitFor(async () => page().execute(`
      const rows = [...document.querySelectorAll(".lm-compare-verdict .lm-info-row")].map((r) => r.textContent);
      const levels = [...document.querySelectorAll(".lm-compare-card .lm-info-row")].filter((r) => r.firstElementChild?.textContent === "Level").map((r) => r.textContent);
      return rows.length > 0 && { level: rows[1], levels };`), 5000, "the verdict");
    assert.deepEqual(seen, { level: "Level100 vs 100 → tie", levels: ["Level100", "Level100"] }, theme);
    await desktopShot(page(), `desktop-compare-box-${theme}`);
    await page().execute(`document.querySelector(".lm-compare-verdict").scrollIntoView({ block: "end" });`);
    await desktopShot(page(), `desktop-compare-box-verdict-${theme}`);
  }
});
