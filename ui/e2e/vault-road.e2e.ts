// The vault road as a player walks it: creatures of a real save sent in, boxes made, dragged
// between, renamed, moved and removed in bulk, every step undone, the vault file exported and
// imported back, cleared, and Settings that survive a reload. After each road the stored
// document is read back: nothing lost, nothing duplicated.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, haveFixture, openApp, startHarness, trackPages, type AppHarness, type AppPage } from "./host-stub-app";
import { parseStoredVault } from "../../scripts/lib/stored-vault.mjs";
import { realisticVaultDocument } from "../../scripts/lib/realistic-vault.mjs";

const gen3 = "gen3/firered-green.sav";
const hasGen3 = haveFixture(gen3);
if (!hasGen3) console.warn(`skipping the vault road: ${fixture(gen3)} is absent`);

let h: AppHarness;
let tmp: string;
const open = trackPages();

beforeAll(async () => {
  h = await startHarness();
  tmp = mkdtempSync(join(tmpdir(), "lumi-vault-e2e-"));
});
afterAll(async () => {
  await h?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

interface StoredDoc { boxes: { id: string; name: string }[]; entries: { id: string; boxId: string; displayName: string; personality: number }[] }

const storedDoc = async (a: AppPage) =>
  parseStoredVault(await a.page.evaluate(() => localStorage.getItem("lumivarrent.vault.v2"))) as StoredDoc;
const toast = (a: AppPage) => a.page.locator(".lm-toast");
const question = (a: AppPage) => a.page.locator(".lm-modal-question");
const button = (a: AppPage, name: string) => a.page.getByRole("button", { name, exact: true });
const tabs = (a: AppPage) => a.page.locator(".lm-vault-box-tab");
const tabTexts = (a: AppPage) => tabs(a).evaluateAll((els) => els.map((e) => `${e.children[0].textContent} ${e.children[1].textContent}`));
const vaultNames = (a: AppPage) => a.page.locator(".lm-grid .lm-slot-name").allInnerTexts();

async function answer(a: AppPage, text: string, ok: boolean, typed?: string) {
  await expect.poll(() => question(a).innerText()).toContain(text);
  if (typed !== undefined) await question(a).locator("input").fill(typed);
  await question(a).getByRole("button", { name: ok ? "OK" : "Cancel" }).click();
  // Answered: gone, or the next question stands in its place.
  await expect.poll(async () => (await question(a).count()) === 0 || !(await question(a).innerText()).includes(text)).toBe(true);
}

// Sends the first three creatures of the real save and opens the vault view.
async function threeInVault(): Promise<{ a: AppPage; sent: string[] }> {
  const a = await openApp(h, { files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav"] });
  open.push(a);
  await button(a, "Import save").click();
  const filled = a.page.locator(".lm-slot", { has: a.page.locator(".lm-slot-name") });
  await expect.poll(() => filled.count()).toBe(9);
  const sent: string[] = [];
  for (const i of [0, 1, 2]) {
    await filled.nth(i).click();
    sent.push(await a.page.locator(".lm-detail-card h2").innerText());
    await button(a, "Send to Vault").click();
    await expect.poll(() => toast(a).innerText()).toContain(`${sent[i]} sent to Inbox.`);
  }
  await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
  await expect.poll(() => vaultNames(a)).toEqual([...sent].reverse());
  return { a, sent };
}

describe.skipIf(!hasGen3)("the vault road", () => {
  it("boxes, a drag, rename, bulk move and remove, each undone; the document is as before", async () => {
    const { a, sent } = await threeInVault();
    const before = await storedDoc(a);
    let overlaySeen = false;
    await a.page.exposeFunction("__overlaySeen", () => { overlaySeen = true; });
    await a.page.evaluate(() => {
      new MutationObserver(() => {
        if (document.querySelector(".lm-drop-overlay")) (window as unknown as { __overlaySeen(): void }).__overlaySeen();
      }).observe(document.body, { childList: true, subtree: true });
    });

    await button(a, "+ New Box").click();
    await answer(a, "New box name:", true, "Keepers");
    await expect.poll(() => tabTexts(a)).toEqual(["Inbox 3", "Keepers 0"]);
    expect(await a.page.locator(".lm-vault-box-tab-active .lm-vault-box-tab-name").innerText()).toBe("Keepers");

    // Drag the newest entry of Inbox onto the Keepers tab.
    await tabs(a).nth(0).click();
    // The grid fills in over a few frames: drag only once Inbox's three are drawn.
    await expect.poll(() => vaultNames(a)).toEqual([...sent].reverse());
    await a.page.locator(".lm-grid .lm-slot").first().dragTo(tabs(a).nth(1));
    await expect.poll(() => toast(a).innerText()).toBe("Moved to Keepers.");
    await expect.poll(() => tabTexts(a)).toEqual(["Inbox 2", "Keepers 1"]);
    expect(overlaySeen, "the file-drop overlay showed for an in-page drag").toBe(false);

    await button(a, "Rename").click();
    await answer(a, "Rename box:", true, "Main");
    await expect.poll(() => tabTexts(a)).toEqual(["Main 2", "Keepers 1"]);

    await button(a, "Select").click();
    await button(a, "Select all visible").click();
    // Escape closes the menu and only that: select mode stays.
    await a.page.getByRole("button", { name: "Move selected to box" }).click();
    await expect.poll(() => a.page.getByRole("menuitem", { name: "Keepers" }).count()).toBe(1);
    await a.page.keyboard.press("Escape");
    await expect.poll(() => a.page.getByRole("menu").count()).toBe(0);
    expect(await a.page.locator(".lm-bulk-count").innerText()).toBe("2 selected");
    await a.page.getByRole("button", { name: "Move selected to box" }).click();
    await a.page.getByRole("menuitem", { name: "Keepers" }).click();
    await expect.poll(() => toast(a).innerText()).toBe("Moved 2 to Keepers.");
    await expect.poll(() => tabTexts(a)).toEqual(["Main 0", "Keepers 3"]);

    await tabs(a).nth(1).click();
    await button(a, "Select").click();
    await button(a, "Select all visible").click();
    await button(a, "Remove").click();
    await answer(a, "Remove 3 Pokémon from the vault?", false);
    expect((await storedDoc(a)).entries).toHaveLength(3);
    await button(a, "Remove").click();
    await answer(a, "Remove 3 Pokémon from the vault?", true);
    await expect.poll(() => toast(a).innerText()).toBe("Removed 3 Pokémon.");
    expect((await storedDoc(a)).entries).toHaveLength(0);

    for (const label of ["Remove 3 Pokémon", "Move 2 Pokémon", "Rename Inbox", "Move Pokémon", "Create box"]) {
      await a.page.keyboard.press("Control+z");
      await expect.poll(() => toast(a).innerText()).toBe(`Undid: ${label}`);
    }
    expect(await storedDoc(a)).toEqual(before);
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await expect.poll(() => vaultNames(a)).toEqual([...sent].reverse());
    expect(await storedDoc(a)).toEqual(before);
  });

  it("export names the day's file, which imports back by replace and merge; a non-JSON file changes nothing", async () => {
    const { a } = await threeInVault();
    const before = await storedDoc(a);
    const [download] = await Promise.all([a.page.waitForEvent("download"), button(a, "Export").click()]);
    const today = new Date().toISOString().slice(0, 10);
    expect(download.suggestedFilename()).toBe(`lumivarrent-${today}.json`);
    const exported = join(tmp, "export.json");
    await download.saveAs(exported);
    expect(JSON.parse(readFileSync(exported, "utf8")).entries).toHaveLength(3);
    await expect.poll(() => toast(a).innerText()).toBe(`Vault exported to Downloads/lumivarrent-${today}.json.`);
    // A second export the same day is a new file beside the first.
    const [second] = await Promise.all([a.page.waitForEvent("download"), button(a, "Export").click()]);
    expect(second.suggestedFilename()).toBe(`lumivarrent-${today} (2).json`);
    await expect.poll(() => toast(a).innerText()).toBe(`Vault exported to Downloads/lumivarrent-${today} (2).json.`);

    const chooser = a.page.locator(".lm-vault-toolbar input[type=file]");
    await chooser.setInputFiles(exported);
    await answer(a, "Replace existing vault? Click Cancel to merge instead.", true);
    await expect.poll(() => toast(a).innerText()).toBe("Imported 3 Pokémon into 1 box.");
    const replaced = await storedDoc(a);
    expect(replaced.entries.map((e) => e.personality).sort()).toEqual(before.entries.map((e) => e.personality).sort());

    // The same file again, merged: nothing new.
    await chooser.setInputFiles(exported);
    await answer(a, "Replace existing vault?", false);
    await expect.poll(() => toast(a).innerText()).toBe("Imported 0 Pokémon into 0 boxes.");
    expect((await storedDoc(a)).entries).toHaveLength(3);

    const junk = join(tmp, "notes.json");
    writeFileSync(junk, "these are my notes");
    await chooser.setInputFiles(junk);
    await answer(a, "Replace existing vault?", true);
    await expect.poll(() => toast(a).innerText()).toBe("File is not valid JSON.");
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    expect((await storedDoc(a)).entries.map((e) => e.id).sort()).toEqual(replaced.entries.map((e) => e.id).sort());
  });

  it("Clear vault asks twice, and undo cannot bring the entries back", async () => {
    const { a } = await threeInVault();
    await button(a, "Settings").click();
    const dialog = a.page.getByRole("dialog", { name: "Settings" });
    expect(await dialog.locator(".lm-settings-row", { hasText: "Vault storage" }).innerText()).toContain("3 Pokémon in 1 box.");
    await button(a, "Clear vault…").click();
    await answer(a, "This deletes every Pokémon in the vault and cannot be undone. Continue?", false);
    expect(await dialog.count()).toBe(1);
    await button(a, "Clear vault…").click();
    await answer(a, "cannot be undone", true);
    await answer(a, "Really clear the entire vault?", false);
    expect((await storedDoc(a)).entries).toHaveLength(3);
    await button(a, "Clear vault…").click();
    await answer(a, "cannot be undone", true);
    await answer(a, "Really clear the entire vault?", true);
    await expect.poll(() => toast(a).innerText()).toBe("Vault cleared.");
    await expect.poll(() => dialog.count()).toBe(0);
    await a.page.keyboard.press("Control+z");
    await expect.poll(() => toast(a).innerText()).toBe("Nothing to undo.");
    const doc = await storedDoc(a);
    expect(doc.entries).toHaveLength(0);
    expect(doc.boxes.map((b) => b.name)).toEqual(["Inbox"]);
  });
});

describe("a vault file larger than this device can store", () => {
  it("is refused with words that say so, the vault stays as it was, and Undo offers nothing", async () => {
    const a = await openApp(h, { prepare: (page) => page.addInitScript(() => {
      localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ onboardingSeen: true }));
    }) });
    open.push(a);
    // A collector's file far past what local storage holds, even packed.
    const file = join(tmp, "huge.json");
    writeFileSync(file, JSON.stringify(realisticVaultDocument(36000), null, 2));
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    const before = await storedDoc(a);
    await a.page.locator(".lm-vault-toolbar input[type=file]").setInputFiles(file);
    await expect.poll(() => toast(a).innerText(), { timeout: 30_000 }).toBe(
      "Nothing was imported: the file holds more than this device can store. Your vault is unchanged; import a file with fewer Pokémon.");
    // An empty vault is replaced without a question.
    expect(await question(a).count()).toBe(0);
    expect(await storedDoc(a)).toEqual(before);
    expect((await storedDoc(a)).entries).toEqual([]);
    await button(a, "↶ Undo").click();
    await expect.poll(() => toast(a).innerText()).toBe("Nothing to undo.");
  }, 60_000);
});

describe("Settings", () => {
  it("switches survive a reload; Escape closes Settings before it leaves select mode", async () => {
    const a = await openApp(h);
    open.push(a);
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await button(a, "Select").click();
    await button(a, "Settings").click();
    const dialog = a.page.getByRole("dialog", { name: "Settings" });
    // Focus moves into the dialog.
    await expect.poll(() => a.page.evaluate(() => !!document.activeElement?.closest(".lm-modal"))).toBe(true);
    const hover = dialog.locator(".lm-settings-row", { hasText: "Hover preview" });
    // A click on the explanation text toggles the switch.
    await hover.locator(".lm-settings-hint").click();
    expect(await hover.locator("input").isChecked()).toBe(false);
    await dialog.getByRole("button", { name: "Dark" }).click();
    await expect.poll(() => a.page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect(await dialog.innerText()).toContain("Gen 1-9 saves: Red through Scarlet/Violet.");
    expect(await dialog.innerText()).toContain("v1.0.0-beta.1 · Pokémon save vault & analysis");

    // Escape closes the topmost dialog only: a question over Settings first.
    await dialog.getByRole("button", { name: "Clear vault…" }).click();
    await expect.poll(() => a.page.locator(".lm-modal-question").count()).toBe(1);
    await a.page.keyboard.press("Escape");
    await expect.poll(() => a.page.locator(".lm-modal-question").count()).toBe(0);
    expect(await dialog.count()).toBe(1);
    await a.page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await button(a, "Cancel").count()).toBe(1);
    await a.page.keyboard.press("Escape");
    expect(await button(a, "Select").count()).toBe(1);

    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    await button(a, "Settings").click();
    expect(await a.page.getByRole("dialog", { name: "Settings" }).locator(".lm-settings-row", { hasText: "Hover preview" }).locator("input").isChecked()).toBe(false);
    await expect.poll(() => a.page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    // A click on the backdrop closes it; a click inside does not.
    await a.page.getByRole("dialog", { name: "Settings" }).locator("h2").click();
    expect(await a.page.getByRole("dialog", { name: "Settings" }).count()).toBe(1);
    await a.page.mouse.click(5, 5);
    expect(await a.page.getByRole("dialog", { name: "Settings" }).count()).toBe(0);
  });

  it("a kept copy of an unreadable vault can be downloaded unchanged", async () => {
    const a = await openApp(h);
    open.push(a);
    const broken = '{"version":2,"boxes":[{"id":"b"';
    await a.page.evaluate((t) => localStorage.setItem("lumivarrent.vault.v2", t), broken);
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    await button(a, "Settings").click();
    const row = a.page.locator(".lm-settings-row", { hasText: "Unreadable vault copy" });
    expect(await row.innerText()).toContain("kept unchanged");
    const [download] = await Promise.all([a.page.waitForEvent("download"), row.getByRole("button", { name: "Download copy" }).click()]);
    const path = join(tmp, "kept.json");
    await download.saveAs(path);
    expect(readFileSync(path, "utf8")).toBe(broken);
  });
});

describe("slot names", () => {
  const names = ["CRABOMINABLE", "FLETCHINDER", "CHARMANDER", "CHARMELEON", "Crabominable", "MR. MIME"];
  it.each([[1200, 800], [1321, 800], [1440, 1000], [1920, 1080]])("names of up to 12 characters are whole at %i×%i", async (width, height) => {
    const context = await h.browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const doc = {
      version: 2,
      boxes: [{ id: "b", name: "Inbox", createdAt: 1 }],
      entries: names.map((n, i) => ({ id: `e${i}`, boxId: "b", speciesId: 6, displayName: n, nickname: n, addedAt: 100 - i })),
    };
    await page.addInitScript((d) => localStorage.setItem("lumivarrent.vault.v2", d), JSON.stringify(doc));
    await page.goto(h.served.url);
    await page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    const fit = await page.locator(".lm-grid .lm-slot-name").evaluateAll((els) => els.map((e) => {
      const line = parseFloat(getComputedStyle(e).lineHeight);
      return { text: e.textContent, cut: e.scrollWidth > e.clientWidth + 1, lines: Math.round(e.getBoundingClientRect().height / line) };
    }));
    expect(fit.map((f) => f.text)).toEqual(names);
    for (const f of fit) expect(f, f.text!).toMatchObject({ cut: false, lines: 1 });
    await context.close();
  });
});

describe.skipIf(!hasGen3)("box switch", () => {
  it.skipIf(!haveFixture("gen4/diamond.sav"))("after a box switch no card draws another creature's sprite, not even for a frame", async () => {
    const a = await openApp(h, { files: { "/s/fr.sav": { file: fixture("gen4/diamond.sav") } }, dialog: ["/s/fr.sav"] });
    open.push(a);
    await a.page.getByRole("button", { name: "Import save" }).click();
    await a.page.waitForSelector(".lm-slot .lm-slot-name");
    // Record, at every DOM change, which sprite file each card's name is drawn with: a name
    // drawn with two files (or one file under two names) is a sprite left from another creature.
    await a.page.evaluate(() => {
      const w = window as unknown as { __pairs: Record<string, string[]> };
      w.__pairs = {};
      const note = (name: string, src: string | null) => {
        if (!src) return;
        const list = (w.__pairs[name] ??= []);
        if (!list.includes(src)) list.push(src);
      };
      const check = () => {
        for (const slot of document.querySelectorAll(".lm-slot")) {
          const img = slot.querySelector("img");
          const shiny = slot.classList.contains("lm-slot-shiny") ? " shiny" : "";
          if (img) note((slot.querySelector(".lm-slot-name")?.textContent ?? "") + shiny, img.getAttribute("src"));
        }
        const hero = document.querySelector(".lm-detail-sprite");
        const shiny = document.querySelector(".lm-detail-card-shiny") ? " shiny" : "";
        if (hero) note((document.querySelector(".lm-detail-card h2")?.textContent ?? "") + shiny, hero.getAttribute("src"));
      };
      check();
      new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["src"] });
    });
    for (let i = 0; i < 4; i++) {
      await a.page.keyboard.press("]");
      await expect.poll(async () => (await a.page.locator(".lm-box-count").innerText()).startsWith(`${i + 2} /`)).toBe(true);
    }
    const pairs = await a.page.evaluate(() => (window as unknown as { __pairs: Record<string, string[]> }).__pairs);
    expect(Object.keys(pairs).length).toBeGreaterThan(5);
    const bySrc: Record<string, string[]> = {};
    for (const [name, srcs] of Object.entries(pairs)) {
      expect(srcs, name).toHaveLength(1);
      (bySrc[srcs[0]] ??= []).push(name);
    }
    for (const [src, names] of Object.entries(bySrc)) expect(names, src).toHaveLength(1);
  });
});
