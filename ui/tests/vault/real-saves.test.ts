// Duplicate rules over the creatures of real Game Boy saves, read by core.wasm.
import { existsSync, readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadCore } from "../../src/core";
import type { SaveMon, SaveSummary } from "../../src/core/records";
import { readSaveFile } from "../../src/core/saves";
import { addToVault, exportVault, importVault, loadVault, saveVault } from "../../src/vault/store";
import type { VaultSource } from "../../src/vault/types";
import { freshStore } from "./fixtures";

const here = dirname(fileURLToPath(import.meta.url));
const wasm = resolve(here, "../../src/core/wasm/core.wasm");
const fixtures = resolve(here, "../../../../shared/fixtures/real");
const saves = ["gen1/red.sav", "gen2/gold.sav"];
const ready = existsSync(wasm) && saves.every((f) => existsSync(resolve(fixtures, f)));
if (!ready) console.warn("core.wasm or ../shared/fixtures/real missing: skipping the real-save duplicate checks");

function creatures(summary: SaveSummary): [SaveMon, VaultSource][] {
  const base = { fileName: summary.fileName, gameName: summary.gameName, trainerName: summary.trainerName, trainerId: summary.trainerId };
  const party = summary.party.map((m): [SaveMon, VaultSource] => [m, { ...base, slotType: "party", boxIndex: null, slotId: m.slotId }]);
  const boxed = (summary.storage?.boxes ?? []).flatMap((b) =>
    b.pokemon.filter((m): m is SaveMon => m !== null).map((m): [SaveMon, VaultSource] => [m, { ...base, slotType: "box", boxIndex: b.index, slotId: m.slotId }]),
  );
  return [...party, ...boxed];
}

describe.skipIf(!ready)("real Game Boy saves", () => {
  const read = (file: string) => readSaveFile(file.split("/")[1], new Uint8Array(readFileSync(resolve(fixtures, file))));
  beforeAll(() => loadCore({ wasmBinary: new Uint8Array(readFileSync(wasm)) }));
  beforeEach(() => {
    freshStore();
    vi.spyOn(console, "log").mockImplementation(() => {});
  });

  it.each([
    // Gold holds one true clone pair: same DVs, experience and moves.
    ["gen1/red.sav", 0],
    ["gen2/gold.sav", 1],
  ])("%s: every distinct creature is added (duplicates: %i)", (file, clones) => {
    const all = creatures(read(file));
    const duplicates = all.map(([m, s]) => addToVault(m, s)).filter((r) => r.status === "duplicate");
    expect(duplicates).toHaveLength(clones);
    expect(loadVault().entries).toHaveLength(all.length - clones);
  });

  it("a merge into a vault holding one of the trainer's creatures adds the rest", () => {
    const all = creatures(read("gen1/red.sav"));
    for (const [m, s] of all) addToVault(m, s);
    const file = exportVault();
    saveVault({ version: 2, boxes: [{ id: "b", name: "Inbox", createdAt: 1 }], entries: [] });
    addToVault(...all[7]);
    expect(importVault(file, "merge")).toMatchObject({ ok: true, addedEntries: all.length - 1 });
  });
});
