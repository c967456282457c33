#!/usr/bin/env bash
# Screenshots of the interface in both themes: the empty save view, a loaded box with a
# creature selected, the vault with its tabs and bulk bar, a question, Settings, the default
# window (1200 × 800: the save view, the vault view with its move menu open, the Pokédex, Compare
# with two creatures from a PC box, a text file renamed .sav and a 17 MB file in the save view),
# the Pokédex (grid, species detail, Living Dex, planner), Team Builder, Compare, the
# Mystery Gift dialog, two share cards (a normal and a shiny creature; light theme only, the card
# has none), the crash screen, and against a local backend the sign-in dialog's three modes,
# Settings signed in, and friends and trades (the Friends tab with a request, the Trades tab with
# an offer and a failed one, the proposal dialog, and at 1200 × 800 the proposal with its friend
# picked beforehand, and the Trades tab while the backend cannot be reached); at 1200 × 800 a
# vault of 100 boxes, a box with a long name and the hover card after a filter; and, with the
# desktop host built (make native), the real window's pictures that its tests take. Needs ui/dist
# (make ui); writes ./screenshots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${LUMI_SCREENSHOTS_DIR:-$root/screenshots}"
fixture="${LUMI_SCREENSHOT_SAVE:-$root/../shared/fixtures/real/gen3/firered-green.sav}"
crash_fixture="${LUMI_SCREENSHOT_CRASH_SAVE:-$root/../shared/fixtures/real/gen1/red.sav}"
team_fixture="${LUMI_SCREENSHOT_TEAM_SAVE:-$root/../shared/fixtures/real/gen4/diamond.sav}"
mkdir -p "$out"
cd "$root/ui"
[ -f dist/index.html ] || { echo "ui/dist is missing: run make ui first" >&2; exit 1; }
LUMI_OUT="$out" LUMI_SAVE="$fixture" LUMI_CRASH_SAVE="$crash_fixture" LUMI_TEAM_SAVE="$team_fixture" node --input-type=module <<'JS'
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { appCsp, installHostStub } from "./e2e/host-stub.js";
import { launchChromium, serveDist } from "../scripts/lib/serve-dist.mjs";

const out = process.env.LUMI_OUT;
const save = process.env.LUMI_SAVE;
const crashSave = process.env.LUMI_CRASH_SAVE;
const teamSave = process.env.LUMI_TEAM_SAVE;
const dist = resolve("dist");
const { server, url } = await serveDist(dist, appCsp);
const browser = await launchChromium(chromium);
const shots = [];
// A shopping list saved under a save's name: the reader finds no save in it.
const notes = join(mkdtempSync(join(tmpdir(), "lumi-shots-")), "notes.sav");
writeFileSync(notes, "Shopping list\n- milk\n- eggs\n".repeat(250));
// LUMI_SCREENSHOT_SIZE=1200x800 takes every picture at the default window instead.
const [w, h] = (process.env.LUMI_SCREENSHOT_SIZE ?? "1440x1000").split("x").map(Number);
const size = { width: w, height: h };
// Opens the page; answers what keeps one picture of it.
async function openShots(page, theme) {
  await page.goto(url);
  await page.waitForSelector(".lm-shell");
  return async (name) => {
    const p = join(out, `${name}-${theme}.png`);
    await page.screenshot({ path: p, fullPage: false });
    shots.push(p);
  };
}
for (const theme of ["light", "dark"]) {
  const context = await browser.newContext({ viewport: size, colorScheme: theme });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await installHostStub(page, {
    files: {
      "/saves/firered.sav": { file: save }, "/saves/red.sav": { file: crashSave }, "/saves/diamond.sav": { file: teamSave },
      "/saves/notes.sav": { file: notes }, "/saves/rom.sav": { size: 17_000_000 },
    },
    dialog: [
      ...(existsSync(save) ? ["/saves/firered.sav"] : []), ...(existsSync(teamSave) ? ["/saves/diamond.sav"] : []),
      ...(existsSync(crashSave) ? ["/saves/red.sav"] : []), "/saves/notes.sav", "/saves/rom.sav",
    ],
  });
  await page.addInitScript((t) => localStorage.setItem("lumivarrent.theme", t), theme);
  const shot = await openShots(page, theme);
  await shot("empty-save-view");
  if (existsSync(save)) {
    await page.getByRole("button", { name: "Import save" }).click();
    await page.waitForSelector(".lm-slot .lm-slot-name");
    await page.locator(".lm-slot", { has: page.locator(".lm-slot-name") }).nth(1).click();
    await page.mouse.move(5, 5);
    await shot("loaded-box");
    await page.getByRole("button", { name: "Send to Vault" }).click();
    await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await page.waitForSelector(".lm-vault-stats");
    await page.waitForTimeout(2600); // let the toast go
    await shot("vault-view");
    // More creatures, two more boxes, one moved over: the tabs, the toolbar and the bulk bar.
    await page.locator(".lm-nav-item", { hasText: "Save" }).click();
    for (const i of [2, 3, 4]) {
      await page.locator(".lm-slot", { has: page.locator(".lm-slot-name") }).nth(i).click();
      await page.getByRole("button", { name: "Send to Vault" }).click();
    }
    await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    for (const name of ["Keepers", "Traders"]) {
      await page.getByRole("button", { name: "+ New Box" }).click();
      await page.locator(".lm-modal-question input").fill(name);
      await page.locator(".lm-modal-question").getByRole("button", { name: "OK" }).click();
    }
    await page.locator(".lm-vault-box-tab").first().click();
    await page.locator(".lm-grid .lm-slot").first().dragTo(page.locator(".lm-vault-box-tab").nth(1));
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.locator(".lm-grid .lm-slot").nth(0).click();
    await page.locator(".lm-grid .lm-slot").nth(2).click();
    await page.mouse.move(5, 5);
    await page.waitForTimeout(2600);
    await shot("vault-bulk");
    await page.getByRole("button", { name: "Remove", exact: true }).click();
    await page.waitForSelector(".lm-modal-question");
    await page.waitForTimeout(400); // the dialog fades in
    await shot("question-dialog");
    await page.locator(".lm-modal-question").getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Cancel", exact: true }).click();
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    await page.waitForSelector(".lm-modal");
    await page.waitForTimeout(400);
    await shot("settings");
    await page.keyboard.press("Escape");
    // The default window: the save view, the vault view with its move menu open, the Pokédex.
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.locator(".lm-nav-item", { hasText: "Save" }).click();
    await page.mouse.move(5, 5);
    await shot("default-window-save");
    await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await page.getByRole("button", { name: "Move to box…" }).click();
    await page.waitForSelector(".lm-move-menu");
    await page.mouse.move(5, 5);
    await shot("default-window-vault-move-menu");
    await page.getByRole("button", { name: "Move to box…" }).click();
    await page.locator(".lm-nav-item", { hasText: "Pokédex" }).click();
    await page.locator(".lm-dex-tile-caught").first().click();
    await page.waitForSelector(".lm-detail-card-dex .lm-locations-version");
    await page.waitForTimeout(400); // lazy sprites
    await page.evaluate(() => document.querySelectorAll("*").forEach((el) => { if (el.scrollTop) el.scrollTop = 0; }));
    await shot("default-window-pokedex");
    await page.locator(".lm-nav-item", { hasText: "Save" }).click();
    await page.setViewportSize(size);
  } else {
    console.warn(`no save at ${save}: skipping the loaded-box screenshot`);
  }
  // The Pokédex: grid, a species with its catch locations, a Living Dex page, the planner.
  await page.locator(".lm-nav-item", { hasText: "Pokédex" }).click();
  await page.waitForSelector(".lm-pokedex-grid .lm-dex-tile");
  const firstTile = page.locator(".lm-dex-tile-caught").first();
  await ((await firstTile.count()) > 0 ? firstTile : page.locator(".lm-dex-tile").first()).click();
  await page.waitForSelector(".lm-detail-card-dex .lm-locations-version");
  await page.waitForTimeout(400); // lazy sprites
  // The automation scrolled the tile into view to click it; a player sees the view from its top.
  await page.evaluate(() => document.querySelectorAll("*").forEach((el) => { if (el.scrollTop) el.scrollTop = 0; }));
  await shot("pokedex-grid");
  await page.locator(".lm-detail-card-dex .lm-locations-version summary").first().click();
  await page.waitForTimeout(200); // the open marker's turn
  await shot("pokedex-detail");
  await page.getByRole("button", { name: "Living Dex" }).click();
  await page.waitForTimeout(400);
  await shot("pokedex-living");
  await page.getByRole("button", { name: "Plan completion" }).click();
  await page.waitForSelector(".lm-modal-planner .lm-planner-card");
  await page.waitForTimeout(400);
  await shot("pokedex-planner");
  await page.getByRole("button", { name: "Close planner" }).click();
  await page.locator(".lm-nav-item", { hasText: "Save" }).click();
  if (existsSync(teamSave)) {
    const nav = (label) => page.locator(".lm-nav-item", { has: page.locator(`.lm-nav-label:text-is("${label}")`) });
    const pick = async (name) => page.locator(".lm-modal-picker .lm-picker-item", { hasText: name }).click();
    await page.getByRole("button", { name: "Import save" }).click();
    await page.waitForFunction(() => document.querySelector(".lm-save-grid .lm-info-value")?.textContent === "diamond.sav");
    await page.getByRole("tab", { name: "Party" }).click();
    if (theme === "light") {
      for (const [slot, kind] of [[0, "normal"], [1, "shiny"]]) {
        await page.locator(".lm-slot").nth(slot).click();
        const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Share card" }).click()]);
        const p = join(out, `share-card-${kind}.png`);
        await download.saveAs(p);
        shots.push(p);
      }
    }
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.getByRole("button", { name: "Select all visible" }).click();
    await page.getByRole("button", { name: "Add to Vault" }).click();
    await nav("Team Builder").click();
    for (const [slot, name] of [[0, "ZAPRONG"], [1, "HOTWEILLER"], [2, "Salamander"]]) {
      await page.locator(".lm-team-slot").nth(slot).getByRole("button", { name: "+ Add Pokémon" }).click();
      await pick(name);
    }
    for (const query of ["gyarados", "garchomp"]) {
      await page.getByRole("button", { name: "+ Add opponent" }).click();
      await page.getByPlaceholder("Search by name or dex # (min 2 chars)").fill(query);
      await page.locator(".lm-modal-picker .lm-picker-item").first().click();
    }
    await page.waitForTimeout(2600);
    await shot("team-builder");
    await nav("Compare").click();
    for (const [side, name] of [[0, "ZAPRONG"], [1, "HOTWEILLER"]]) {
      await page.locator(".lm-compare-card").nth(side).getByRole("button", { name: "Choose Pokémon" }).click();
      await pick(name);
    }
    await shot("compare");
    await nav("Mystery Gift").click();
    await page.waitForSelector(".lm-modal-gift .lm-detail-sprite");
    await page.waitForTimeout(300);
    await shot("gift-dialog");
    await page.locator(".lm-modal-gift .lm-modal-close").click();
    await nav("Save").click();
  } else {
    console.warn(`no save at ${teamSave}: skipping the Team Builder, Compare, gift and share-card screenshots`);
  }
  // At the default window: Compare with two creatures from Red's first box (level 100 by their
  // experience; a box stores no level), then a file that is no save and one refused for its size.
  await page.setViewportSize({ width: 1200, height: 800 });
  const navTo = (label) => page.locator(".lm-nav-item", { has: page.locator(`.lm-nav-label:text-is("${label}")`) }).click();
  if (existsSync(crashSave)) {
    await navTo("Save");
    await page.getByRole("button", { name: "Import save" }).click();
    await page.waitForFunction(() => document.querySelector(".lm-save-grid .lm-info-value")?.textContent === "red.sav");
    for (const name of ["CHARIZARD", "VENUSAUR"]) {
      await page.locator(".lm-slot", { has: page.locator(".lm-slot-name", { hasText: name }) }).click();
      await page.getByRole("button", { name: "Add (copy)" }).click();
    }
    await navTo("Compare");
    for (const [side, name] of [[0, "CHARIZARD"], [1, "VENUSAUR"]]) {
      const card = page.locator(".lm-compare-card").nth(side);
      if (await card.getByRole("button", { name: "Clear" }).count()) await card.getByRole("button", { name: "Clear" }).click();
      await card.getByRole("button", { name: "Choose Pokémon" }).click();
      await page.locator(".lm-modal-picker .lm-picker-item", { hasText: name }).first().click();
    }
    await page.mouse.move(5, 5);
    await page.waitForTimeout(2600); // the toasts go
    await shot("default-window-compare-box");
    await page.locator(".lm-compare-verdict").scrollIntoViewIfNeeded();
    await shot("default-window-compare-box-verdict");
  }
  await navTo("Save");
  for (const name of ["rejected-text-file", "rejected-too-large"]) {
    await page.getByRole("button", { name: "Import save" }).click();
    await page.waitForSelector(name === "rejected-text-file" ? ".lm-grid-empty" : ".lm-import-banner");
    await page.mouse.move(5, 5);
    await shot(`default-window-${name}`);
  }
  await page.setViewportSize(size);
  if (existsSync(crashSave)) {
    await page.evaluate(() => { window.__lumiCrash = true; });
    // Import through a drop so the next render fails while formatting the file size.
    await page.evaluate(() => window.__lumiHostEmit(window.hostBridge.eventPrefix + "drag-drop", { paths: ["/saves/red.sav"] }));
    await page.waitForSelector(".lm-error-screen");
    await shot("crash-screen");
  }
  await context.close();
}
// At the default window: a vault of 100 boxes, the box with a long name, and the hover card
// after a filter took the card under the pointer off the grid.
const longName = "Legendary Birds & Co";
const boxes = Array.from({ length: 100 }, (_, i) => ({ id: `b${i}`, name: i === 1 ? longName : `Box ${i + 1}`, createdAt: i }));
const entries = [[52, "MEOWTH"], [29, "NIDORAN♀"], [32, "NIDORAN♂"], [25, "PIKACHU"], [4, "CHARMANDER"], [7, "SQUIRTLE"]].map(([n, name], i) => ({
  id: `e${i}`, boxId: "b1", speciesId: n, displayName: name, nickname: "", nature: "Timid", experience: 8000, personality: 100 + i,
  abilitySlot: 1, moves: [{ id: 33, pp: 35 }], addedAt: 1_700_000_000_000 - i,
  source: { fileName: "firered.sav", gameName: "Pokemon FireRed", trainerName: "RED", trainerId: 7, slotType: "box", boxIndex: 0, slotId: i + 1 },
}));
for (const theme of ["light", "dark"]) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, colorScheme: theme });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await installHostStub(page, {});
  await page.addInitScript(([t, vault]) => {
    if (localStorage.getItem("lumivarrent.vault.v2") !== null) return;
    localStorage.setItem("lumivarrent.theme", t);
    localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
    localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ onboardingSeen: true }));
    localStorage.setItem("lumivarrent.vault.v2", vault);
  }, [theme, JSON.stringify({ version: 2, boxes, entries })]);
  const shot = await openShots(page, theme);
  await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
  await page.waitForSelector(".lm-vault-toolbar");
  await page.mouse.move(5, 5);
  await shot("default-window-vault-100-boxes");
  await page.locator(".lm-vault-box-tab", { hasText: "Legendary" }).click();
  await page.waitForSelector(".lm-grid .lm-slot-name");
  await page.mouse.move(5, 5);
  await shot("default-window-vault-long-box-name");
  const first = await page.locator(".lm-grid .lm-slot").first().boundingBox();
  await page.mouse.move(first.x + 40, first.y + 50);
  await page.waitForSelector(".lm-hover-preview");
  await page.keyboard.press("/");
  await page.keyboard.type("nido");
  await page.mouse.move(first.x + 44, first.y + 52);
  await page.locator(".lm-hover-preview-name", { hasText: "NIDORAN♀" }).waitFor();
  await shot("default-window-hover-after-filter");
  await context.close();
}
await browser.close();
server.close();
for (const s of shots) console.log(s);
JS
# The account, friends and trades: a local backend of its own and the page built for it.
export LUMI_ROOT=$root
source "$root/scripts/lib/cloud-e2e.sh"
cloud_e2e_prepare
LUMI_OUT="$out" node "$root/scripts/lib/cloud-screenshots.mjs"
LUMI_OUT="$out" node "$root/scripts/lib/social-screenshots.mjs"
# The real window's pictures: its tests keep theirs in LUMI_DESKTOP_SHOTS (the host built for the
# test backend as the desktop tier builds it).
source "$root/scripts/lib/app-build.sh"
if [ ! -x "$root/build/native/host/lumivarrent" ]; then
  echo "no desktop host (make native): skipping the real window's pictures"
elif build_app dist-cloud-e2e build/cloud-e2e "$LUMI_E2E_BACKEND_URL" "$LUMI_E2E_BACKEND_KEY"; then
  # Composited: the driver's picture of a directly drawn window does not always come.
  (cd "$root" && LUMI_DESKTOP_SHOTS="$out" LUMI_CLOUD_HOST_BIN="$root/build/cloud-e2e/host/lumivarrent" LUMIVARRENT_COMPOSITING=on \
    xvfb-run -a -s "-screen 0 1600x1000x24" node --test host/tests/e2e/ >/dev/null) ||
    echo "a test of the real window failed: run the desktop tier to see which; its pictures may be missing"
  ls "$out"/desktop-*.png 2>/dev/null || true
fi
cloud_e2e_finish
