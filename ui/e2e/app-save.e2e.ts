// The save road in the built interface: first start, import through the dialog and by a window
// drop, the refusals and failures, copying into the vault, and what survives a reload.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { emitDrag } from "./host-stub.js";
import { fixture, haveFixture, openApp, startHarness, trackPages, type AppHarness, type AppPage } from "./host-stub-app";

const gen3 = "gen3/firered-green.sav";
const gen1 = "gen1/red.sav";
const hasGen3 = haveFixture(gen3);
if (!hasGen3) console.warn(`skipping fixture-based tests: ${fixture(gen3)} is absent`);

let h: AppHarness;
let tmp: string;
const open = trackPages();

async function app(config: Parameters<typeof openApp>[1] = {}): Promise<AppPage> {
  const a = await openApp(h, config);
  open.push(a);
  return a;
}

const banner = (a: AppPage) => a.page.locator(".lm-error-banner");
const toast = (a: AppPage) => a.page.locator(".lm-toast");
const namedSlots = (a: AppPage) => a.page.locator(".lm-slot .lm-slot-name");
const importButton = (a: AppPage) => a.page.getByRole("button", { name: "Import save" });
const saveCardValues = (a: AppPage) => a.page.locator(".lm-save-grid .lm-info-value").allInnerTexts();

beforeAll(async () => {
  h = await startHarness();
  tmp = mkdtempSync(join(tmpdir(), "lumi-app-e2e-"));
  writeFileSync(join(tmp, "notes.sav"), Buffer.alloc(1000, 7));
  writeFileSync(join(tmp, "readme.sav"), "Shopping list\n- milk\n- eggs\n".repeat(200));
  if (hasGen3) writeFileSync(join(tmp, "cut.sav"), readFileSync(fixture(gen3)).subarray(0, 70_000));
});

afterAll(async () => {
  await h?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

describe("first start", () => {
  it("shows the empty save card and a hint that Got it hides for good", async () => {
    const a = await app();
    expect(await saveCardValues(a)).toEqual(["No save loaded", "Waiting", "Unknown", "--", "--", "Ready"]);
    await expect.poll(() => a.page.locator(".lm-grid-empty h3").innerText()).toBe("No save imported");
    expect(await a.page.locator(".lm-grid-empty p").innerText()).toBe("Click Import save to load a save file (Gen 1-9) and view your boxes and party.");
    const hint = a.page.locator(".lm-onboarding-callout");
    expect(await hint.innerText()).toContain("Start here");
    expect(await hint.locator("p").innerText()).toBe("Click Import save to load a save file (Gen 1-9). Then add Pokémon to your Vault and watch your Pokédex fill in.");
    await a.page.getByRole("button", { name: "Got it" }).click();
    expect(await hint.count()).toBe(0);
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    expect(await hint.count()).toBe(0);
  });

  it("registers the four drag events with the host", async () => {
    const a = await app();
    const listened = await a.page.evaluate(() =>
      (window as unknown as { __lumiHostLog: { cmd: string; args: { event: string } }[] }).__lumiHostLog
        .filter((c) => c.cmd === "plugin:event|listen").map((c) => c.args.event).sort());
    expect(listened).toEqual(["drag-drop", "drag-enter", "drag-leave", "drag-over"].map((e) => `lumivarrent://${e}`));
  });
});

describe.skipIf(!hasGen3)("import through the dialog", () => {
  it("shows the save's cards and the selected creature's details", async () => {
    const a = await app({ files: { "/saves/firered-green.sav": { file: fixture(gen3) } }, dialog: ["/saves/firered-green.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    const levels = await a.page.locator(".lm-slot .lm-slot-level").allInnerTexts();
    expect(levels.every((t) => /^Lv\. \d+$/.test(t))).toBe(true);
    const values = await saveCardValues(a);
    expect(values[0]).toBe("firered-green.sav");
    expect(values[3]).toBe("GREEN");
    expect(values[4]).toBe("03663");
    expect(values[5]).toBe("Valid");
    expect(await a.page.locator(".lm-onboarding-callout").count()).toBe(0);

    // The first filled slot is selected; clicking another shows its details.
    const detail = a.page.locator(".lm-detail-card");
    const firstName = await namedSlots(a).first().innerText();
    expect(await detail.locator("h2").innerText()).toBe(firstName);
    await a.page.locator(".lm-slot", { has: a.page.locator(".lm-slot-name") }).nth(2).click();
    const third = await namedSlots(a).nth(2).innerText();
    expect(await detail.locator("h2").innerText()).toBe(third);
    expect(await detail.locator(".lm-info-card-title").allTextContents()).toEqual(
      expect.arrayContaining(["Details", "IVs (max 31)", "Moves", "Trainer"]));
    expect(await detail.locator(".lm-detail-note").innerText()).toMatch(/^#\d+ \| Lv\. \d+ \| Slot \d+$/);

    // The party of six, and box cycling wraps around.
    await a.page.getByRole("tab", { name: "Party" }).click();
    await expect.poll(() => namedSlots(a).count()).toBe(6);
    await a.page.getByRole("tab", { name: "Boxes" }).click();
    await a.page.getByRole("button", { name: "Previous box" }).click();
    expect(await a.page.locator(".lm-box-count").innerText()).toBe("14 / 14");
  });

  it("Send to Vault, then Add (copy), with their toasts; the entry survives a reload", async () => {
    const a = await app({ files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    const name = await a.page.locator(".lm-detail-card h2").innerText();

    await a.page.getByRole("button", { name: "Send to Vault" }).click();
    await expect.poll(() => toast(a).innerText()).toBe(`${name} sent to Inbox. It stays in your save view, marked "In Vault".`);
    expect(await toast(a).getAttribute("class")).toContain("lm-toast-added");
    await expect.poll(() => a.page.locator(".lm-slot-selected .lm-mini-badge-vault").innerText()).toBe("In Vault");

    await a.page.getByRole("button", { name: "Add (copy)" }).click();
    await expect.poll(() => toast(a).innerText()).toBe(`${name} already in vault (added just now).`);
    expect(await toast(a).getAttribute("class")).toContain("lm-toast-duplicate");

    // Another creature, copied without marking.
    await a.page.locator(".lm-slot", { has: a.page.locator(".lm-slot-name") }).nth(1).click();
    const other = await a.page.locator(".lm-detail-card h2").innerText();
    await a.page.getByRole("button", { name: "Add (copy)" }).click();
    await expect.poll(() => toast(a).innerText()).toBe(`${other} added to Inbox.`);

    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    const vaultNav = a.page.locator(".lm-nav-item", { hasText: "Vault" });
    expect(await vaultNav.locator(".lm-nav-count").innerText()).toBe("2");
    await vaultNav.click();
    await expect.poll(() => a.page.locator(".lm-slot .lm-slot-name").allInnerTexts()).toEqual([other, name]);
    expect(await a.page.locator(".lm-slot .lm-mini-badge-vault").count()).toBe(0);
  });

  it("ticks of one save are cleared when another is loaded; bulk add counts duplicates", async () => {
    const a = await app({ files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav", "/s/fr.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    await a.page.getByRole("button", { name: "Select", exact: true }).click();
    const filled = a.page.locator(".lm-slot", { has: a.page.locator(".lm-slot-name") });
    await filled.nth(0).click();
    await filled.nth(1).click();
    await expect.poll(() => a.page.locator(".lm-bulk-count").innerText()).toBe("2 selected");
    await a.page.getByRole("button", { name: "Add to Vault" }).click();
    await expect.poll(() => toast(a).innerText()).toBe("Added 2 Pokémon to vault.");
    // Select mode ended; tick three (two already stored) and reload the same file.
    await a.page.getByRole("button", { name: "Select", exact: true }).click();
    for (const i of [0, 1, 2]) await filled.nth(i).click();
    await expect.poll(() => a.page.locator(".lm-bulk-count").innerText()).toBe("3 selected");
    await importButton(a).click();
    await expect.poll(() => a.page.locator(".lm-bulk-count").innerText()).toBe("0 selected");
    expect(await a.page.getByRole("button", { name: "Add to Vault" }).isDisabled()).toBe(true);
    for (const i of [0, 1, 2]) await filled.nth(i).click();
    await a.page.getByRole("button", { name: "Add to Vault" }).click();
    await expect.poll(() => toast(a).innerText()).toBe("Added 1 · 2 already in vault.");
  });

  it("a refused vault write keeps the store's message instead of a success toast", async () => {
    const a = await app({ files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    await a.page.evaluate(() => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (key === "lumivarrent.vault.v2") throw new Error("disk refused");
        return setItem.call(this, key, value);
      };
    });
    await a.page.getByRole("button", { name: "Send to Vault" }).click();
    await expect.poll(() => toast(a).innerText()).toBe("Could not save vault changes to local storage.");
    expect(await toast(a).getAttribute("class")).toContain("lm-toast-info");
    expect(await a.page.locator(".lm-slot-selected .lm-mini-badge-vault").count()).toBe(0);
  });

  it("a window drop of three paths imports only the first; the overlay shows while dragging", async () => {
    const a = await app({
      files: { "/d/fr.sav": { file: fixture(gen3) }, "/d/red.sav": { file: fixture(gen1) }, "/d/x.sav": { error: "should not be read" } },
    });
    await emitDrag(a.page, "drag-enter", { paths: ["/d/fr.sav"], position: { x: 10, y: 10 } });
    await emitDrag(a.page, "drag-over", { position: { x: 12, y: 12 } });
    const overlay = a.page.locator(".lm-drop-overlay");
    expect(await overlay.innerText()).toContain("Drop save file to import");
    await emitDrag(a.page, "drag-leave");
    await expect.poll(() => overlay.count()).toBe(0);
    await emitDrag(a.page, "drag-enter", { paths: ["/d/fr.sav"], position: { x: 10, y: 10 } });
    await emitDrag(a.page, "drag-drop", { paths: ["/d/fr.sav", "/d/red.sav", "/d/x.sav"], position: { x: 10, y: 10 } });
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    expect(await overlay.count()).toBe(0);
    const reads = await a.page.evaluate(() =>
      (window as unknown as { __lumiHostLog: { cmd: string; args: { path?: string } }[] }).__lumiHostLog
        .filter((c) => c.cmd === "plugin:fs|read_file").map((c) => c.args.path));
    expect(reads).toEqual(["/d/fr.sav"]);
  });

  // While a card's sprite still loads, the browser starts no drag from an image at all: the card
  // is dragged as the card either way.
  it.each([["a loaded sprite", false], ["a sprite still loading", true]])("an in-page drag from a card with %s moves the entry and never shows the drop overlay", async (_label, slowSprites) => {
    const a = await app({ files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    await a.page.getByRole("button", { name: "Add (copy)" }).click();
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await a.page.getByRole("button", { name: "+ New Box" }).click();
    await a.page.locator(".lm-modal-question").getByRole("button", { name: "OK" }).click();
    await expect.poll(() => a.page.locator(".lm-modal-question").count()).toBe(0);
    // The new box is shown; the sprite of the card shown next is answered only after the drag.
    let answerSprites = () => {};
    if (slowSprites) {
      const held = new Promise<void>((go) => { answerSprites = go; });
      await a.page.route("**/sprites/**", async (route) => { await held; await route.continue().catch(() => {}); });
    }
    await a.page.locator(".lm-vault-box-tab").first().click();
    await a.page.evaluate(() => {
      const w = window as unknown as { __overlays: number; __drag: string[] };
      w.__overlays = 0;
      w.__drag = [];
      for (const type of ["dragstart", "dragover", "drop", "dragend"])
        document.addEventListener(type, () => { if (w.__drag.at(-1) !== type) w.__drag.push(type); }, true);
      new MutationObserver(() => {
        if (document.querySelector(".lm-drop-overlay")) w.__overlays++;
      }).observe(document.body, { childList: true, subtree: true });
    });
    const dragEvents = () => a.page.evaluate(() => (window as unknown as { __drag: string[] }).__drag);
    const entry = a.page.locator(".lm-grid .lm-slot-draggable");
    await expect.poll(() => entry.count()).toBe(1);
    if (slowSprites) expect(await entry.locator("img").evaluate((i) => (i as HTMLImageElement).complete)).toBe(false);
    await entry.dragTo(a.page.locator(".lm-vault-box-tab").nth(1));
    answerSprites();
    try {
      await expect.poll(() => toast(a).innerText({ timeout: 1000 })).toBe("Moved to Box 2.");
    } catch (e) {
      throw new Error(`${(e as Error).message}; drag events seen: ${(await dragEvents()).join(", ")}`);
    }
    expect(await a.page.evaluate(() => (window as unknown as { __overlays: number }).__overlays)).toBe(0);
    expect(await a.page.locator(".lm-drop-overlay").count()).toBe(0);

    // A quick drag lands before the page redraws after dragstart: the drop must still be taken.
    await a.page.locator(".lm-vault-box-tab").nth(1).click();
    await expect.poll(() => entry.count()).toBe(1);
    const taken = await a.page.evaluate(() => {
      const data = new DataTransfer();
      const tab = document.querySelectorAll(".lm-vault-box-tab")[0];
      document.querySelector(".lm-grid .lm-slot-draggable")!.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: data }));
      const over = new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data });
      tab.dispatchEvent(over);
      tab.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
      return over.defaultPrevented;
    });
    expect(taken).toBe(true);
    await expect.poll(() => a.page.locator(".lm-vault-box-tab-count").allInnerTexts()).toEqual(["1", "0"]);
  });
});

describe("refusals and failures", () => {
  it("refuses a file over 16 MiB with its size in MB, and reads nothing", async () => {
    const a = await app({ files: { "/big.sav": { size: 20_000_000 } }, dialog: ["/big.sav"] });
    await importButton(a).click();
    await expect.poll(() => banner(a).innerText()).toBe(
      "That file is 19.1 MB — too large to be a save. ROMs (.cci / .3ds) and cart dumps aren't save files. Use the decrypted save from JKSV / Checkpoint instead.");
    expect((await saveCardValues(a))[0]).toBe("No save loaded");
  });

  it.each([
    ["a read failure", { "/gone.sav": { error: "failed to open file at path: /gone.sav with error: No such file" } }, ["/gone.sav"], "Could not read that save file."],
    ["a path the host refuses", {}, ["/never-picked.sav"], "Could not read that save file."],
    ["a failed dialog", {}, [{ error: "dialog broke" }], "Could not open file picker."],
  ])("shows the banner for %s", async (_label, files, dialog, text) => {
    const a = await app({ files, dialog });
    await importButton(a).click();
    await expect.poll(() => banner(a).innerText()).toBe(text);
    expect(await importButton(a).isEnabled()).toBe(true);
  });

  it("a cancelled dialog removes an old banner and changes nothing else", async () => {
    const a = await app({ dialog: [{ error: "x" }, null] });
    await importButton(a).click();
    await expect.poll(() => banner(a).count()).toBe(1);
    await importButton(a).click();
    await expect.poll(() => banner(a).count()).toBe(0);
    expect((await saveCardValues(a))[0]).toBe("No save loaded");
  });

  it("a file whose status cannot be queried is read anyway", async () => {
    if (!hasGen3) return;
    const a = await app({ files: { "/s.sav": { file: fixture(gen3), statError: "failed to get metadata" } }, dialog: ["/s.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
  });

  it("an unrecognised file shows Invalid with the reader's status and no banner", async () => {
    const a = await app({ files: { "/notes.sav": { file: join(tmp, "notes.sav") } }, dialog: ["/notes.sav"] });
    await importButton(a).click();
    await expect.poll(async () => (await saveCardValues(a))[5]).toBe("Invalid");
    expect((await saveCardValues(a))[0]).toBe("notes.sav");
    expect(await a.page.locator(".lm-save-status-caption").innerText()).not.toBe("");
    expect(await banner(a).count()).toBe(0);
    expect(await a.page.locator(".lm-grid-empty h3").innerText()).toBe("The file could not be read");
  });

  // At the default window the sidebar's status and banner lie below its fold: the main area
  // says it, where an empty box would otherwise show.
  it.each([
    ["a text file renamed .sav", "readme.sav", undefined],
    ["a cut save", "cut.sav", undefined],
    ["a 17 MB file", undefined, "That file is 16.2 MB — too large to be a save."],
  ])("%s is said to be unreadable in the main area at 1200 × 800, and the sidebar card keeps its say", async (_, name, refusal) => {
    if (name === "cut.sav" && !hasGen3) return;
    const files = { "/f.sav": name ? { file: join(tmp, name) } : { size: 17_000_000 } };
    const a = await app({ files, dialog: ["/f.sav"], viewport: { width: 1200, height: 800 } });
    await importButton(a).click();
    const empty = a.page.locator(".lm-main .lm-grid-empty");
    await expect.poll(() => empty.locator("h3").innerText()).toBe("The file could not be read");
    const inView = (sel: string) => a.page.locator(sel).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
    });
    expect(await inView(".lm-main .lm-grid-empty")).toBe(true);
    if (refusal) {
      expect(await a.page.locator(".lm-main .lm-import-banner").innerText()).toMatch(new RegExp(`^${refusal}`));
      expect(await inView(".lm-main .lm-import-banner")).toBe(true);
      expect(await banner(a).innerText()).toMatch(new RegExp(`^${refusal}`));
      expect((await saveCardValues(a))[0]).toBe("No save loaded");
    } else {
      // The reader's own words, as the sidebar's status caption has them.
      const status = await a.page.locator(".lm-save-status-caption").innerText();
      expect(status).not.toBe("");
      expect(await empty.locator("p").innerText()).toBe(`f.sav: ${status}`);
      expect(await saveCardValues(a)).toContain("Invalid");
      expect(await a.page.locator(".lm-import-banner").count()).toBe(0);
      // Nothing to count, search or sort in a file that could not be read.
      expect(await a.page.locator(".lm-grid-head-meta .lm-chip").allInnerTexts()).toEqual(["No box data"]);
      expect(await a.page.locator(".lm-main .lm-search-input").count()).toBe(0);
    }
  });

  it("a failed read keeps the save shown before", async () => {
    if (!hasGen3) return;
    const a = await app({ files: { "/s.sav": { file: fixture(gen3) }, "/bad.sav": { error: "nope" } }, dialog: ["/s.sav", "/bad.sav"] });
    await importButton(a).click();
    await expect.poll(() => namedSlots(a).count()).toBe(9);
    await importButton(a).click();
    await expect.poll(() => banner(a).innerText()).toBe("Could not read that save file.");
    expect(await namedSlots(a).count()).toBe(9);
  });
});

describe("theme", () => {
  it("the dark theme survives a reload", async () => {
    const a = await app({ colorScheme: "light" });
    const theme = () => a.page.evaluate(() => document.documentElement.dataset.theme);
    expect(await theme()).toBe("light");
    const toggle = a.page.locator(".lm-theme-toggle");
    await toggle.click();
    await expect.poll(() => a.page.locator(".lm-theme-main").innerText()).toBe("Light");
    await toggle.click();
    await expect.poll(theme).toBe("dark");
    expect(await a.page.locator(".lm-theme-main").innerText()).toBe("Dark");
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    expect(await theme()).toBe("dark");
    expect(await a.page.locator(".lm-theme-icon").innerText()).toBe("☾");
  });

  it.each(["light", "dark"] as const)("the active navigation item's count is white on its gradient (%s)", async (scheme) => {
    const a = await app({ colorScheme: scheme });
    expect(await a.page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
    for (const entry of ["Pokédex", "Team Builder"]) {
      await a.page.locator(".lm-nav-item", { hasText: entry }).click();
      const count = a.page.locator(".lm-nav-item-active .lm-nav-count");
      expect(await count.evaluate((e) => getComputedStyle(e).color), entry).toBe("rgb(255, 255, 255)");
    }
  });
});
