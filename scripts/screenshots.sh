#!/usr/bin/env bash
# Screenshots of the interface in both themes: the empty save view, a loaded box with a
# creature selected, the vault with its tabs and bulk bar, a question, Settings, the default
# window, the Pokédex (grid, species detail, Living Dex, planner) and the crash screen. Needs
# ui/dist (make ui); writes ./screenshots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${LUMI_SCREENSHOTS_DIR:-$root/screenshots}"
fixture="${LUMI_SCREENSHOT_SAVE:-$root/../shared/fixtures/real/gen3/firered-green.sav}"
crash_fixture="${LUMI_SCREENSHOT_CRASH_SAVE:-$root/../shared/fixtures/real/gen1/red.sav}"
mkdir -p "$out"
cd "$root/ui"
[ -f dist/index.html ] || { echo "ui/dist is missing: run make ui first" >&2; exit 1; }
LUMI_OUT="$out" LUMI_SAVE="$fixture" LUMI_CRASH_SAVE="$crash_fixture" node --input-type=module <<'JS'
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { appCsp, installHostStub } from "./e2e/host-stub.js";
import { launchChromium, serveDist } from "../scripts/lib/serve-dist.mjs";

const out = process.env.LUMI_OUT;
const save = process.env.LUMI_SAVE;
const crashSave = process.env.LUMI_CRASH_SAVE;
const dist = resolve("dist");
const { server, url } = await serveDist(dist, appCsp);
const browser = await launchChromium(chromium);
const shots = [];
for (const theme of ["light", "dark"]) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 }, colorScheme: theme });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await installHostStub(page, {
    files: { "/saves/firered.sav": { file: save }, "/saves/red.sav": { file: crashSave } },
    dialog: existsSync(save) ? ["/saves/firered.sav"] : [],
  });
  await page.addInitScript((t) => localStorage.setItem("lumivarrent.theme", t), theme);
  await page.goto(url);
  await page.waitForSelector(".lm-shell");
  const shot = async (name) => {
    const p = join(out, `${name}-${theme}.png`);
    await page.screenshot({ path: p, fullPage: false });
    shots.push(p);
  };
  await shot("empty-save-view");
  if (existsSync(save)) {
    await page.getByRole("button", { name: "Import .sav" }).click();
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
    // The default window: the grid's first row must be in view below the detail card.
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.locator(".lm-nav-item", { hasText: "Save" }).click();
    await shot("loaded-box-1200x800");
    await page.setViewportSize({ width: 1440, height: 1000 });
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
  await shot("pokedex-grid");
  await page.locator(".lm-detail-card-dex .lm-locations-version summary").first().click();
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
  if (existsSync(crashSave)) {
    await page.evaluate(() => { window.__lumiCrash = true; });
    // Import through a drop so the next render fails while formatting the file size.
    await page.evaluate(() => window.__lumiHostEmit(window.hostBridge.eventPrefix + "drag-drop", { paths: ["/saves/red.sav"] }));
    await page.waitForSelector(".lm-error-screen");
    await shot("crash-screen");
  }
  await context.close();
}
await browser.close();
server.close();
for (const s of shots) console.log(s);
JS
