import { describe, expect, it, beforeAll } from "vitest";
import { formatSaveSize } from "../src/cards/cards";
import { numberSeparators, readSaveFile, setNumberFormatFromLocale } from "../src/core";
import { detectVersionKey } from "../src/encounters";
import { loadCoreForTests } from "./helpers/core";

describe("number separators from the locale", () => {
  it.each([
    ["en-US", ",", "."],
    ["de-DE", ".", ","],
    ["fr-FR", "\u202f", ","],
    ["not a locale tag!", ",", "."],
  ])("%s", (locale, group, decimal) => {
    expect(numberSeparators(locale)).toEqual({ group, decimal });
  });
});

describe("readSaveFile through core.wasm", () => {
  beforeAll(loadCoreForTests);

  it("answers the summary with the locale's digit grouping", () => {
    setNumberFormatFromLocale("de-DE");
    const s = readSaveFile("C:\\saves\\odd.bin", new Uint8Array(40000));
    expect(s.status).toBe("Unrecognised save size (40.000 bytes).");
    expect(s.fileName).toBe("odd.bin");
    expect(s.generation).toBe(0);
    expect(s.storage).toBeNull();
    setNumberFormatFromLocale("en-US");
    expect(readSaveFile("odd.bin", new Uint8Array(40000)).status).toBe("Unrecognised save size (40,000 bytes).");
  });

  // The game a file name gives is the one the encounter tools look up.
  it.each([
    ["white__200920251452.sav", "Pokemon White", "white"],
    ["Pokemon White 20230501.sav", "Pokemon White", "white"],
    ["black__200920251452.sav", "Pokemon Black", "black"],
    ["white2__200920251452.sav", "Pokemon White 2", "white-2"],
    ["Pokemon Black 2 20230501.sav", "Pokemon Black 2", "black-2"],
  ])("reads %s as %s", (name, game, version) => {
    const s = readSaveFile(`/home/player/backups/${name}`, new Uint8Array(524288));
    expect(s.gameName).toBe(game);
    expect(detectVersionKey(s.gameName)).toBe(version);
  });

  // The card's size and the reader's status write one figure alike, also in a locale whose own
  // format groups no digits (the POSIX one a desktop started without a language gives) or
  // none below five digits (Spanish).
  it.each([
    ["en-US-u-va-posix", 31315, "31,315"],
    ["de-DE", 31315, "31.315"],
    ["es", 9999, "9.999"],
    ["en-US", 65535, "65,535"],
  ])("in %s, %i bytes read as %s", (locale, size, figure) => {
    setNumberFormatFromLocale(locale);
    try {
      const s = readSaveFile("odd.bin", new Uint8Array(size));
      expect(s.status).toContain(`(${figure} bytes)`);
      expect(formatSaveSize(s.fileSize)).toBe(`${figure} bytes`);
    } finally {
      setNumberFormatFromLocale("en-US");
    }
  });

  it("reads an empty file", () => {
    const s = readSaveFile("", new Uint8Array(0));
    expect(s.validity).toBe("invalid");
    expect(s.party).toEqual([]);
  });

  it("keeps no bytes between reads", () => {
    const gb = new Uint8Array(32768).fill(1);
    const first = readSaveFile("red.sav", gb);
    readSaveFile("big.bin", new Uint8Array(131072).fill(0xff));
    expect(readSaveFile("red.sav", gb)).toEqual(first);
    expect(first.generation).toBe(1);
    expect(first.fileSize).toBe(32768);
  });
});
