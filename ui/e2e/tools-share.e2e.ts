// Share cards from a real save's creatures: the downloaded PNG, decoded, against reviewed
// reference images. The references are drawn without sprites (sprite requests refused), so
// they hold no game artwork; the card with its sprite is checked against the same reference
// outside the sprite's square.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { shareCardFileName } from "../src/share/shareCard";
import { fileHarness, fixture, haveFixture, openApp, trackPages, type AppPage } from "./host-stub-app";
import { decodePng, differingShare, pixel, type Rgba } from "./png";

const harness = fileHarness();
const open = trackPages();

const save = "gen4/diamond.sav";
const refDir = resolve(__dirname, "references");
// Set to write the references anew (then look at every one before committing it).
const writeRefs = process.env.LUMI_WRITE_REFERENCES === "1";

async function shareCard(a: AppPage, slot: number): Promise<{ name: string; file: string; png: Rgba; bytes: Uint8Array }> {
  await a.page.locator(".lm-slot").nth(slot - 1).click();
  const name = await a.page.locator(".lm-detail-card h2").innerText();
  // The toast is looked for from the click on: it may be gone once the download has finished.
  const [download] = await Promise.all([
    a.page.waitForEvent("download"),
    a.page.locator(".lm-toast", { hasText: /^Share card downloaded to Downloads\/lumivarrent-.+\.png\.$/ }).waitFor(),
    a.page.getByRole("button", { name: "Share card" }).click(),
  ]);
  const bytes = readFileSync((await download.path())!);
  return { name, file: download.suggestedFilename(), png: decodePng(bytes), bytes };
}

function reference(ref: string, bytes: Uint8Array): Rgba {
  const path = resolve(refDir, ref);
  if (writeRefs) writeFileSync(path, bytes);
  return decodePng(readFileSync(path));
}

// The sprite's square blanked out in both, so the rest of the card can be compared.
function withoutSprite(img: Rgba): Rgba {
  const data = img.data.slice();
  for (let y = 160; y < 400; y++) data.fill(0, (y * img.width + 200) * 4, (y * img.width + 440) * 4);
  return { ...img, data };
}

const near = (got: number[], want: number[], tol = 6) => got.slice(0, 3).every((v, i) => Math.abs(v - want[i]) <= tol);

describe("share cards", () => {
  it("a normal and a shiny party creature match their reviewed cards; with sprites only the sprite differs", async () => {
    if (!haveFixture(save)) return console.warn(`skipping: ${fixture(save)} is absent`);
    const path = "/saves/diamond.sav";
    const a = await openApp(harness(), { files: { [path]: { file: fixture(save) } }, dialog: [path] });
    open.push(a);
    await a.page.route("**/sprites/**", (r) => r.abort());
    await a.page.getByRole("button", { name: "Import save" }).click();
    await a.page.waitForSelector(".lm-slot .lm-slot-name");
    await a.page.getByRole("tab", { name: "Party" }).click();

    const cases = [
      { slot: 1, ref: "share-diamond-party-1.png", top: [0xe6, 0xf6, 0xee], bottom: [0xb4, 0xe0, 0xcc] },
      { slot: 2, ref: "share-diamond-party-2-shiny.png", top: [0xff, 0xf5, 0xc8], bottom: [0xf4, 0xc8, 0x70] },
    ];
    const refs: Rgba[] = [];
    for (const c of cases) {
      const card = await shareCard(a, c.slot);
      expect(card.file).toBe(shareCardFileName(card.name));
      expect([card.png.width, card.png.height]).toEqual([640, 880]);
      expect(near(pixel(card.png, 4, 2), c.top), "top of the background").toBe(true);
      expect(near(pixel(card.png, 4, 877), c.bottom), "bottom of the background").toBe(true);
      const ref = reference(c.ref, card.bytes);
      expect(differingShare(card.png, ref)).toBeLessThan(0.0005);
      refs.push(ref);
    }
    // The cards differ well beyond the tolerance: around the panel one is gold.
    expect(differingShare(refs[0], refs[1])).toBeGreaterThan(0.1);

    await a.page.unroute("**/sprites/**");
    const withSprite = await shareCard(a, 1);
    const inSquare = (img: Rgba) => {
      let n = 0;
      for (let y = 160; y < 400; y += 2) for (let x = 200; x < 440; x += 2) if (!near(pixel(img, x, y), pixel(refs[0], x, y), 12)) n++;
      return n;
    };
    expect(inSquare(withSprite.png)).toBeGreaterThan(500);
    expect(differingShare(withoutSprite(withSprite.png), withoutSprite(refs[0]))).toBeLessThan(0.0005);
  });
});

