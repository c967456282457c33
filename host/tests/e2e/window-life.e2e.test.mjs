// The real window through a player's own input at 1,000 creatures: bulk moves and their undo
// round after round, the page's process ending under it, and a card dragged onto a box tab.
import { test } from "node:test";
import assert from "node:assert/strict";
import { desktopShot, freshStart, realInput, recordToasts, shownToasts, waitFor } from "./webdriver.mjs";
import { ownWindowForFile } from "./shared-host.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { parseStoredVault } from "../../../scripts/lib/stored-vault.mjs";
import { cpuTicks, processTree } from "../../../scripts/lib/proc-cpu.mjs";

const shared = ownWindowForFile();
const page = shared.page;
const doc = realisticVaultDocument(1000);
const storage = {
  "lumivarrent.vault.v2": JSON.stringify(doc),
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
};
const vaultNav = `//button[contains(@class, "lm-nav-item")][.//span[normalize-space()="Vault"]]`;
const button = (text) => `//button[normalize-space()=${JSON.stringify(text)}]`;
const tabCounts = () => page().execute(`return [...document.querySelectorAll(".lm-vault-box-tab-count")].slice(0, 2).map((c) => c.textContent).join(" ");`);
const stored = async () => parseStoredVault(await page().execute(`return localStorage.getItem("lumivarrent.vault.v2");`));
const webProcesses = () => [...cpuTicks(processTree(shared.app.host.pid))].filter(([, p]) => p.name.startsWith("WebKitWebProc")).map(([pid]) => pid);

async function openVault(input) {
  await input.click(vaultNav);
  await waitFor(async () => (await tabCounts()) === "30 30", 30000, "the vault's first two boxes");
}

// Select, "Select all visible", the bulk bar's menu onto the second box: the first box's 30 move.
async function bulkMoveToSecondBox(input, shot) {
  await input.click(button("Select"));
  await input.click(button("Select all visible"));
  await waitFor(async () => page().execute(`return document.querySelector(".lm-bulk-count")?.textContent === "30 selected";`), 30000, "30 ticked");
  await input.click(`//button[@aria-label="Move selected to box"]`);
  if (shot) await desktopShot(page(), shot, 300);
  await input.click(".lm-bulk-move-menu .lm-move-menu-item");
  await waitFor(async () => (await tabCounts()) === "0 60", 30000, "the move");
}

test("ten rounds of a bulk move and its undo by real input leave the page answering and the vault as it was", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  const [web] = webProcesses();
  await openVault(input);
  await recordToasts(page());
  const second = doc.boxes[1].name;
  for (let round = 1; round <= 10; round++) {
    await bulkMoveToSecondBox(input, round === 1 && "desktop-bulk-move-menu");
    input.key("ctrl+z");
    await waitFor(async () => (await tabCounts()) === "30 30", 30000, `the undo of round ${round}`);
  }
  assert.deepEqual(await shownToasts(page()), Array.from({ length: 10 }, () => [`Moved 30 to ${second}.`, "Undid: Move 30 Pokémon"]).flat());
  assert.deepEqual(webProcesses(), [web], "the page's process was replaced");
  assert.deepEqual(await stored(), doc);
  assert.doesNotMatch(shared.app.stderr(), /process ended/);
});

test("a page whose process ends comes back with the vault as stored and says so once, read whole; a second end within a minute offers the reload", async () => {
  // A newcomer's window: the first-start tip would stand where the notice is.
  await freshStart(page(), { ...storage, "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: false }) });
  const input = await realInput(shared.app);
  await openVault(input);
  await bulkMoveToSecondBox(input);
  const before = await stored();
  assert.equal(before.entries.filter((e) => e.boxId === doc.boxes[1].id).length, 60);

  const notice = () => page().execute(`return document.querySelector(".lm-shell") && (document.querySelector(".lm-reloaded-notice")?.textContent ?? "");`);
  const [first] = webProcesses();
  process.kill(first, "SIGKILL");
  // The driver ends its session with the process: a new one on the same window.
  await shared.app.reattach();
  const said = await waitFor(notice, 30000, "the page after its process ended");
  assert.equal(said, "The window had to be reloaded. Your vault is as it was last stored.OK");
  // Every piece of its text is the topmost thing where it is drawn.
  const hidden = await page().execute(`
    const notice = document.querySelector(".lm-reloaded-notice");
    const range = document.createRange();
    range.selectNodeContents(notice.querySelector("span"));
    return [...range.getClientRects()].flatMap((r) => [0.05, 0.5, 0.95].map((f) => [r.left + f * r.width, r.top + r.height / 2]))
      .filter(([x, y]) => !notice.contains(document.elementFromPoint(x, y))).length;`);
  assert.equal(hidden, 0, "points of the notice's text under something else");
  await desktopShot(page(), "desktop-page-reloaded-notice");
  assert.equal(await page().url(), "lumivarrent://localhost/index.html");
  assert.deepEqual(await stored(), before);
  await (await realInput(shared.app)).click(vaultNav);
  await waitFor(async () => (await tabCounts()) === "0 60", 30000, "the moved boxes");
  await desktopShot(page(), "desktop-page-reloaded");
  // Said once: a plain reload shows the page without it.
  await page().navigate("lumivarrent://localhost/index.html");
  assert.equal(await waitFor(async () => (await notice()) === "" && "none", 30000, "the page reloaded by hand"), "none");

  process.kill(webProcesses()[0], "SIGKILL");
  await shared.app.reattach();
  const offer = await waitFor(async () => page().execute(`return document.querySelector(".lm-stopped")?.innerText;`), 30000, "the offer");
  assert.match(offer, /^The window stopped again\s+The window had to be reloaded twice within a minute, so it was not reloaded again on its own\. Your vault is kept as it was last stored\.\s+Reload$/);
  assert.equal(await page().url(), "lumivarrent://localhost/stopped");
  assert.equal(shared.app.stderr().match(/the page's process ended/g).length, 2);
  await desktopShot(page(), "desktop-page-stopped-again");
  await (await realInput(shared.app)).click(".lm-stopped-reload");
  await waitFor(async () => (await notice()) === "", 30000, "the page after the offered reload");
  assert.deepEqual(await stored(), before);
});

test("dragging a card onto a box tab closes its hover card for the whole drag and moves it", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  await openVault(input);
  await recordToasts(page());
  const hoverName = () => page().execute(`return document.querySelector(".lm-hover-preview .lm-hover-preview-name")?.textContent ?? null;`);
  const card = await input.centre(".lm-grid .lm-slot:nth-child(2)");
  input.moveTo(card);
  input.moveTo({ x: card.x + 3, y: card.y + 2 });
  const name = await page().execute(`return document.querySelector(".lm-grid .lm-slot:nth-child(2) .lm-slot-name").textContent;`);
  assert.equal(await waitFor(hoverName, 10000, "the card's hover card"), name);

  const third = `.lm-vault-box-tab:nth-child(3)`;
  const tab = await input.centre(third);
  input.press();
  try {
    // At a hand's pace: WebKitGTK still hands the page a move made as its drag begins.
    for (let i = 1; i <= 20; i++) {
      input.moveTo({ x: card.x + ((tab.x - card.x) * i) / 20, y: card.y + ((tab.y - card.y) * i) / 20 });
      await new Promise((r) => setTimeout(r, 50));
    }
    // The drag's own motion reaches the page only while the pointer moves: it moves on the tab.
    let wiggle = 0;
    await waitFor(async () => {
      input.moveTo({ x: tab.x + (wiggle++ % 2), y: tab.y });
      return page().execute(`return !!document.querySelector(arguments[0] + ".lm-vault-box-tab-dragover");`, [third]);
    }, 20000, "the drag over the third tab");
    assert.equal(await hoverName(), null, "the hover card during the drag");
    await desktopShot(page(), "desktop-drag-onto-tab", 300);
  } finally {
    input.release();
  }
  const target = doc.boxes[2].name;
  await waitFor(async () => (await shownToasts(page())).includes(`Moved to ${target}.`), 20000, "the move");
  const moved = (await stored()).entries.filter((e) => e.boxId === doc.boxes[2].id);
  assert.equal(moved.length, 31);
});
