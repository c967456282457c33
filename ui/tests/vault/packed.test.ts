import { deflateSync, inflateSync } from "node:zlib";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { Deflate } from "pako";
import { createPacker, fromBase64, storedJson, toBase64 } from "../../src/vault/packed";
import { VAULT_INDEX_KEY, VAULT_KEY, configureVaultStore, loadVault, moveToBox, resetVaultStore, saveVault } from "../../src/vault/store";
import type { VaultDocument, VaultEntry } from "../../src/vault/types";
import { type TestStorage, freshStore, storedJsonText } from "./fixtures";

let storage: TestStorage;
beforeEach(() => {
  storage = freshStore();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const rawStored = () => localStorage.getItem(VAULT_KEY)!;
const zlibText = (json: string, level = 9) => "zlib:" + deflateSync(Buffer.from(json, "utf8"), { level }).toString("base64");
const inflated = (stored: string) => inflateSync(Buffer.from(stored.slice(5), "base64")).toString("utf8");

describe("the stored vault's two forms", () => {
  const doc = realisticVaultDocument(40);
  const json = JSON.stringify(doc);

  it.each([
    ["the older plain text", json],
    ["a zlib stream another tool wrote", zlibText(json)],
    ["a zlib stream at the lowest level", zlibText(json, 1)],
  ])("reads %s, and the first write stores the packed form any inflate opens", (_label, stored) => {
    localStorage.setItem(VAULT_KEY, stored);
    expect(loadVault()).toEqual(doc);
    // A read that changes nothing keeps the text as it was.
    expect(rawStored()).toBe(stored);
    const entry = doc.entries[3];
    moveToBox(entry.id, doc.boxes[0].id);
    const after = rawStored();
    expect(after.startsWith("zlib:")).toBe(true);
    expect(/^[\x21-\x7e]*$/.test(after)).toBe(true);
    const expected = { ...doc, entries: doc.entries.map((e) => (e.id === entry.id ? { ...e, boxId: doc.boxes[0].id } : e)) };
    expect(inflated(after)).toBe(JSON.stringify(expected));
    expect(storedJson(after)).toBe(JSON.stringify(expected));
  });

  it("keeps every name as it was: ♀, apostrophes, accents, Japanese, Korean, surrogate pairs", () => {
    const names = ["Nidoran♀", "Farfetch’d", "Flabébé", "ニドラン♀", "라이츄", "🐉 Drake", "\u2028", "\\\"quoted\""];
    const base = realisticVaultDocument(names.length);
    const named = { ...base, entries: base.entries.map((e, i) => ({ ...e, nickname: names[i] })) };
    saveVault(named);
    expect(JSON.parse(inflated(rawStored())).entries.map((e: VaultEntry) => e.nickname)).toEqual(names);
    localStorage.setItem(VAULT_KEY, rawStored());
    expect(loadVault().entries.map((e) => e.nickname)).toEqual(names);
  });

  it("hands out frozen documents, so a caller cannot change the vault by changing what it read", () => {
    saveVault(realisticVaultDocument(3));
    const doc = loadVault();
    expect(() => { (doc.entries[0] as { nickname: string }).nickname = "X"; }).toThrow(TypeError);
    expect(() => { doc.entries[0].moves[0].pp = 1; }).toThrow(TypeError);
    expect(() => { (doc.boxes as unknown[]).pop(); }).toThrow(TypeError);
  });

  it("reads what another writer stored under the key, not the document it wrote last", () => {
    saveVault(realisticVaultDocument(5));
    loadVault();
    const other = realisticVaultDocument(2, { seed: 9 });
    localStorage.setItem(VAULT_KEY, zlibText(JSON.stringify(other)));
    expect(loadVault()).toEqual(other);
    localStorage.setItem(VAULT_KEY, JSON.stringify(other));
    expect(loadVault()).toEqual(other);
  });
});

describe("packing run by run", () => {
  // A vault changed at random the ways the app changes it; after each change the stored text
  // must hold exactly the document, whatever runs were kept from earlier writes.
  it("always stores exactly the document through adds, removals, moves, renames, reorders and undos", () => {
    let seed = 3;
    const rnd = (n: number) => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return Math.floor((seed / 2 ** 32) * n); };
    const pool = realisticVaultDocument(300, { seed: 77 }).entries;
    let doc: VaultDocument = realisticVaultDocument(100);
    const history: VaultDocument[] = [];
    const packer = createPacker();
    for (let step = 0; step < 150; step++) {
      const entries = [...doc.entries];
      const boxes = [...doc.boxes];
      const op = rnd(8);
      if (op === 0) entries.push(pool[rnd(pool.length)]);
      else if (op === 1 && entries.length > 0) entries.splice(rnd(entries.length), 1);
      else if (op === 2 && entries.length > 0) {
        const i = rnd(entries.length);
        entries[i] = { ...entries[i], boxId: boxes[rnd(boxes.length)].id };
      } else if (op === 3) boxes[rnd(boxes.length)] = { ...boxes[0], name: `Renamed ${step}` };
      else if (op === 4) entries.reverse();
      else if (op === 5 && history.length > 0) {
        doc = history[rnd(history.length)];
      } else if (op === 6) entries.splice(rnd(entries.length + 1), 0, ...pool.slice(rnd(800), 800 + rnd(100)));
      else entries.splice(0, rnd(5));
      if (op !== 5) doc = { ...doc, boxes, entries };
      history.push(doc);
      const stored = packer.pack(doc).stored;
      expect(inflated(stored)).toBe(JSON.stringify(doc));
    }
  }, 30_000);

  it("writes a document with other fields, or fields in another order, as JSON would", () => {
    const packer = createPacker();
    const base = realisticVaultDocument(4);
    const odd = [
      { entries: base.entries, boxes: base.boxes, version: 2 },
      { version: 2, future: { a: [1, "x"] }, boxes: base.boxes, entries: base.entries, later: null, gone: undefined },
      { version: 2, boxes: [], entries: [] },
    ] as unknown as VaultDocument[];
    for (const doc of odd) expect(inflated(packer.pack(doc).stored)).toBe(JSON.stringify(doc));
  });

  it("a collector's 10,000 creatures take well under half of a 5 MiB store, one byte a character", () => {
    const stored = createPacker().pack(realisticVaultDocument(10000)).stored;
    expect(/^[\x21-\x7e]*$/.test(stored)).toBe(true);
    expect(stored.length).toBeLessThan(2.5 * 1024 * 1024);
  });
});

describe("the next start", () => {
  // The app closed and started again: the store remembers nothing but what is stored.
  const restart = () => {
    resetVaultStore();
    configureVaultStore({ storage: () => storage, gen3ToNational: () => null });
  };
  const compressions = () => vi.spyOn(Deflate.prototype, "push");

  it("takes up the pieces the last start wrote: its first write compresses only the run it changed", () => {
    const doc = realisticVaultDocument(600);
    saveVault(doc);
    restart();
    expect(loadVault()).toEqual(doc);
    const pushes = compressions();
    const entry = doc.entries[300];
    moveToBox(entry.id, doc.boxes[1].id);
    // The changed run and the tail; the head and every other run are reused as stored.
    expect(pushes).toHaveBeenCalledTimes(2);
    expect(inflated(rawStored())).toBe(JSON.stringify(loadVault()));
    expect(loadVault().entries[300].boxId).toBe(doc.boxes[1].id);
  });

  it.each([
    ["no index", () => localStorage.removeItem(VAULT_INDEX_KEY)],
    ["an index that is not JSON", () => localStorage.setItem(VAULT_INDEX_KEY, "{")],
    ["an index of another vault", () => {
      const other = createPacker().pack(realisticVaultDocument(600, { seed: 5 }));
      localStorage.setItem(VAULT_INDEX_KEY, JSON.stringify(other.index));
    }],
    ["an index of an older write", () => {
      const index = localStorage.getItem(VAULT_INDEX_KEY)!;
      const doc = loadVault();
      saveVault({ ...doc, entries: doc.entries.slice(1) });
      localStorage.setItem(VAULT_INDEX_KEY, index);
    }],
    ["an index whose runs were counted otherwise", () => {
      const index = JSON.parse(localStorage.getItem(VAULT_INDEX_KEY)!);
      index.runs[0][0] += 1;
      index.runs[1][0] -= 1;
      localStorage.setItem(VAULT_INDEX_KEY, JSON.stringify(index));
    }],
  ])("with %s, compresses everything again and still stores exactly the vault", (_label, spoil) => {
    saveVault(realisticVaultDocument(600));
    spoil();
    restart();
    const doc = loadVault();
    const pushes = compressions();
    moveToBox(doc.entries[10].id, doc.boxes[2].id);
    expect(pushes.mock.calls.length).toBeGreaterThan(5);
    expect(inflated(rawStored())).toBe(JSON.stringify(loadVault()));
  });
});

describe("base64", () => {
  it.each([[""], ["f"], ["fo"], ["foo"], ["foob"], ["fooba"], ["foobar"], ["\u00ff\u0000\u0080"]])("round-trips %j as the platform does", (text) => {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
    expect([...fromBase64(toBase64(bytes))!]).toEqual([...bytes]);
  });

  it.each([["abc"], ["ab=c"], ["a@cd"], ["é" + "abc"]])("refuses %j", (text) => {
    expect(fromBase64(text)).toBeNull();
  });
});

describe("a damaged packed text is not a document", () => {
  const good = createPacker().pack(realisticVaultDocument(30)).stored;
  it.each([
    ["cut short", good.slice(0, good.length - 40)],
    ["a wrong checksum", good.slice(0, -4) + (good.slice(-4) === "AAAA" ? "BBBB" : "AAAA")],
    ["not base64", "zlib:%%%%"],
    ["not a zlib stream", "zlib:" + Buffer.from("plain words").toString("base64")],
    ["bytes that are not UTF-8", "zlib:" + deflateSync(Buffer.from([0x7b, 0xff, 0xfe, 0x7d])).toString("base64")],
  ])("%s", (_label, text) => {
    expect(storedJson(text)).toBeNull();
  });
});

// Keeps the text helper honest for the other vault tests.
it("reads stored texts the way the tests' own inflate does", () => {
  saveVault(realisticVaultDocument(2));
  expect(storedJsonText(rawStored())).toBe(JSON.stringify(loadVault()));
  void storage;
});
