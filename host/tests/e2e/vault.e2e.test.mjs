// The vault view in the real window: its tabs and toolbar, and an in-page question that the
// user answers with a real click.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { recordToasts, shownToasts, waitFor } from "./webdriver.mjs";
import { hostForFile } from "./shared-host.mjs";
import { parseStoredVault } from "../../../scripts/lib/stored-vault.mjs";

const { page } = hostForFile();

const vault = {
  version: 2,
  boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }, { id: "b2", name: "Keepers", createdAt: 2 }],
  entries: [
    { id: "e1", boxId: "b1", speciesId: 25, displayName: "PIKACHU", nickname: "PIKACHU", addedAt: 10 },
    { id: "e2", boxId: "b2", speciesId: 6, displayName: "CHARIZARD", nickname: "CHARIZARD", addedAt: 20 },
  ],
};

const shown = () => page().execute(
  `const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
   return { tabs: texts(".lm-vault-box-tab-name"), names: texts(".lm-grid .lm-slot-name"),
            question: texts(".lm-modal-question .lm-question-text").join("") };`);
const stored = async () => parseStoredVault(await page().execute(`return localStorage.getItem("lumivarrent.vault.v2");`));

test("the vault view shows its boxes, and a question answered in the window deletes one", async () => {
  await page().execute(`localStorage.setItem("lumivarrent.vault.v2", arguments[0]);`, [JSON.stringify(vault)]);
  await page().navigate("lumivarrent://localhost/index.html");
  await waitFor(async () => page().execute(`return !!document.querySelector(".lm-shell");`), 15000, "the page");
  await page().click(".lm-nav .lm-nav-item:nth-child(2)");
  const first = await waitFor(async () => { const s = await shown(); return s.tabs.length === 2 && s; }, 10000, "the box tabs");
  assert.deepEqual(first.tabs, ["Inbox", "Keepers"]);
  assert.deepEqual(first.names, ["PIKACHU"]);
  if (process.env.LUMI_DESKTOP_SHOTS) {
    writeFileSync(`${process.env.LUMI_DESKTOP_SHOTS}/desktop-vault.png`, Buffer.from(await page().cmd("GET", "/screenshot"), "base64"));
  }

  // Delete the shown box: the question names the box its creature moves to.
  await page().click(".lm-vault-toolbar-group:first-child button:nth-child(3)");
  const asked = await waitFor(async () => { const s = await shown(); return s.question && s; }, 10000, "the question");
  assert.equal(asked.question, 'Delete "Inbox"? 1 Pokémon will move to "Keepers".');
  await recordToasts(page());
  await page().click(".lm-modal-question .lm-question-actions .lm-primary-action");
  const done = await waitFor(async () => { const s = await shown(); return !s.tabs.includes("Inbox") && s.names.length === 2 && s; }, 10000, "the deletion");
  assert.equal(done.question, "");
  assert.deepEqual(await shownToasts(page()), ["Box deleted."]);
  const after = await stored();
  assert.deepEqual(after.boxes.map((b) => b.name), ["Keepers"]);
  assert.deepEqual(after.entries.map((e) => [e.id, e.boxId]), [["e1", "b2"], ["e2", "b2"]]);
});
