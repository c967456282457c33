// Team Builder's and Compare's vault pickers through a player's own pointer and keys in the real
// window, with no driver input in between: each closes by its ×, by Escape and by a click on the
// backdrop and takes nothing, and a click on an entry takes that entry.
import { test } from "node:test";
import assert from "node:assert/strict";
import { freshStart, realInput, waitFor } from "./webdriver.mjs";
import { ownWindowForFile } from "./shared-host.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";

const shared = ownWindowForFile();
const page = shared.page;
// More boxes than the picker draws at first.
const doc = realisticVaultDocument(600);
const storage = {
  "lumivarrent.vault.v2": JSON.stringify(doc),
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
};
const nav = (label) => `//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .=${JSON.stringify(label)}]]`;
const pickerOpen = () => waitFor(() => page().execute(`return document.querySelectorAll(".lm-modal-picker .lm-picker-item").length > 0;`), 30000, "the picker");
const pickerClosed = () => waitFor(() => page().execute(`return !document.querySelector(".lm-modal-picker");`), 30000, "the picker to close");

// The ways a player leaves a picker without picking.
const closings = {
  "×": (input) => input.click(".lm-modal-picker .lm-modal-close"),
  Escape: (input) => input.key("Escape"),
  backdrop: async (input) => {
    // Beside the dialog, over the dimmed sidebar.
    const box = await page().execute(`const r = document.querySelector(".lm-modal-picker").getBoundingClientRect(); return { x: r.left / 2, y: r.bottom - 10 };`);
    input.moveTo(box);
    input.press();
    input.release();
  },
};

async function leaveEachWay(input, open, unchanged) {
  const before = await unchanged();
  for (const [way, close] of Object.entries(closings)) {
    await input.click(open);
    await pickerOpen();
    await close(input);
    await pickerClosed().catch((e) => { throw new Error(`closing by ${way}: ${e.message}`); });
    assert.deepEqual(await unchanged(), before, `closing by ${way} took something`);
  }
}

// The second entry of the vault's first box: the picker lists box by box.
const chosen = doc.entries.filter((e) => e.boxId === doc.boxes[0].id)[1];
const secondItem = ".lm-modal-picker .lm-picker-item:nth-of-type(2)";

test("Team Builder's picker closes by ×, Escape and the backdrop without taking anything, and a real click on an entry puts it on the team", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  await input.click(nav("Team Builder"));
  const slotNames = () => page().execute(`return [...document.querySelectorAll(".lm-team-slot-name")].map((n) => n.textContent);`);
  await leaveEachWay(input, ".lm-team-slot-add", slotNames);
  assert.deepEqual(await slotNames(), []);

  await input.click(".lm-team-slot-add");
  await pickerOpen();
  await input.click(secondItem);
  await pickerClosed();
  assert.deepEqual(await slotNames(), [chosen.displayName]);
  assert.equal(await page().execute(`return document.querySelector(".lm-box-count").textContent;`), "1 / 6 chosen");
});

test("Compare's picker closes by ×, Escape and the backdrop without taking anything, and a real click on an entry shows it on its side", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  await input.click(nav("Compare"));
  const choose = ".lm-compare-grid > .lm-compare-card:nth-child(1) .lm-primary-action";
  const sideA = () => page().execute(`const card = document.querySelector(".lm-compare-card");
    return card.querySelector(".lm-primary-action") ? null : card.querySelector("h2").textContent;`);
  await leaveEachWay(input, choose, sideA);
  assert.equal(await sideA(), null);

  await input.click(choose);
  await pickerOpen();
  await input.click(secondItem);
  await pickerClosed();
  assert.equal(await sideA(), chosen.displayName);
});
