// The vault store in a real browser against the real local-storage quota.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "esbuild";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type ServedDir, launchBrowser, serveDir } from "./browser";

const FULL = "Vault storage is full — export your vault and delete old entries to free space.";
const MERGE_FULL = "Nothing was imported: your vault and the file together hold more than this device can store. Your vault is unchanged; remove Pokémon you no longer need, or replace the vault with the file.";

let dir: string;
let served: ServedDir;
let browser: Browser;

// A page holding only the vault store, so this test does not depend on the interface.
async function bundleVaultPage(out: string) {
  const entry = join(out, "entry.ts");
  writeFileSync(
    entry,
    `import * as vault from ${JSON.stringify(resolve("src/vault/index.ts"))};\n` +
      "vault.configureVaultStore({ gen3ToNational: () => null });\n" +
      "(globalThis as any).vault = vault;\n",
  );
  await build({ entryPoints: [entry], bundle: true, format: "esm", outfile: join(out, "vault.js"), external: ["*core.mjs"], logLevel: "error" });
  writeFileSync(join(out, "index.html"), '<!doctype html><meta charset="utf-8"><script type="module" src="vault.js"></script>');
}

async function openPage(): Promise<Page> {
  const page = await (browser.contexts()[0] ?? (await browser.newContext())).newPage();
  await page.goto(served.url);
  await page.waitForFunction(() => "vault" in globalThis);
  return page;
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "lumi-vault-e2e-"));
  await bundleVaultPage(dir);
  served = await serveDir(dir);
  browser = await launchBrowser();
  await browser.newContext();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  rmSync(dir, { recursive: true, force: true });
});

describe("local storage full", () => {
  it("reports a refused write once, answers failure, keeps what was stored, and a reload reads the rest back", async () => {
    const page = await openPage();
    const before = await page.evaluate(() => {
      const v = (globalThis as any).vault;
      localStorage.clear();
      const mon = (personality: number) => ({
        displayName: "TREECKO", nickname: "TREECKO", speciesId: 252, nature: "Adamant", heldItemId: 0, heldItemLabel: "None",
        experience: 135, otName: "MAY", personality, personalityLabel: "", abilitySlot: 1, isHiddenAbility: false, friendship: 70,
        isEgg: false, isBadEgg: false, checksumValid: true, isShiny: false, spriteUrl: null,
        moves: [{ id: 1, label: "Pound", pp: 35 }, { id: 43, label: "Leer", pp: 30 }],
        ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 },
        evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 }, slotId: 1, boxIndex: 0,
      });
      const src = { fileName: "emerald.sav", gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: 1, slotType: "box", boxIndex: 0, slotId: 1 };
      (globalThis as any).mon = mon;
      (globalThis as any).src = src;
      for (let p = 1; p <= 3; p++) v.addToVault(mon(p), src);
      // Fill the origin's quota with other keys, halving the piece until not even 16 characters fit.
      let n = 0;
      for (let size = 1 << 20; size >= 16; ) {
        try {
          localStorage.setItem(`filler.${n}`, "x".repeat(size));
          n++;
        } catch {
          size >>= 1;
        }
      }
      (globalThis as any).fillers = n;
      return localStorage.getItem("lumivarrent.vault.v2");
    });

    const full = await page.evaluate(() => {
      const v = (globalThis as any).vault;
      const g = globalThis as any;
      const reports: string[] = [];
      let changes = 0;
      v.setVaultErrorReporter((m: string) => reports.push(m));
      v.setVaultChangeListener(() => changes++);
      const add = v.addToVault(g.mon(4), g.src);
      const box = v.createBox("Overflow");
      // A creature with a long name that does not compress, so the merge cannot fit in what is left.
      const name = Array.from({ length: 400 }, () => Math.random().toString(36).slice(2)).join("");
      const file = JSON.stringify({ boxes: [], entries: [{ ...v.loadVault().entries[0], id: "other", personality: 99, nickname: name }] });
      const imported = v.importVault(file, "merge");
      return { add, box, imported, reports, changes, stored: localStorage.getItem("lumivarrent.vault.v2"), entries: v.loadVault().entries.length };
    });
    expect(full.add).toEqual({ status: "failed" });
    expect(full.box).toBeNull();
    // The import says it itself, in its answer.
    expect(full.imported).toEqual({ ok: false, error: MERGE_FULL, addedBoxes: 0, addedEntries: 0 });
    expect(full.reports).toEqual([FULL, FULL]);
    expect(full.changes).toBe(0);
    expect(full.stored).toBe(before);
    expect(full.entries).toBe(3);

    const freed = await page.evaluate(() => {
      const g = globalThis as any;
      localStorage.removeItem("filler.0");
      return g.vault.addToVault(g.mon(4), g.src).status;
    });
    expect(freed).toBe("added");

    await page.reload();
    await page.waitForFunction(() => "vault" in globalThis);
    const after = await page.evaluate(() => (globalThis as any).vault.loadVault().entries.map((e: { personality: number }) => e.personality));
    expect(after).toEqual([1, 2, 3, 4]);
    await page.close();
  });
});
