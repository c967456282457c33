// Real saves of the DS and 3DS generations in the built interface: what the detail panel shows
// for their creatures, that long and non-Latin names stay inside their slots, and the road from
// a creature to the vault and back after a reload.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { fileHarness, fixture, haveFixture, openApp, trackPages, type AppPage } from "./host-stub-app";

const harness = fileHarness();
const open = trackPages();

function skipNote(rel: string): boolean {
  if (haveFixture(rel)) return false;
  console.warn(`skipping: ${fixture(rel)} is absent`);
  return true;
}

async function importSave(rel: string): Promise<AppPage> {
  const path = `/saves/${rel.split("/").pop()}`;
  const a = await openApp(harness(), { files: { [path]: { file: fixture(rel) } }, dialog: [path, path] });
  open.push(a);
  await a.page.getByRole("button", { name: "Import save" }).click();
  // Some of these saves have empty boxes only, so wait for the save card rather than a name.
  await expect.poll(() => a.page.locator(".lm-save-grid .lm-info-value").first().innerText()).toBe(path.slice(7));
  await a.page.waitForSelector(".lm-slot");
  return a;
}

// The value of a labelled row of the detail panel's info cards.
async function detailRow(a: AppPage, label: string): Promise<string> {
  const row = a.page.locator(".lm-detail-card .lm-info-row", { has: a.page.locator(`span:text-is("${label}")`) }).first();
  return row.locator("strong").innerText();
}

async function showBox(a: AppPage, index: number) {
  await a.page.getByRole("tab", { name: "Boxes" }).click();
  for (let i = 0; i < 40; i++) {
    if ((await a.page.locator(".lm-box-count").innerText()).startsWith(`${index + 1} /`)) return;
    await a.page.getByRole("button", { name: "Next box" }).click();
  }
  throw new Error(`box ${index + 1} never shown`);
}

// Slot names end in an ellipsis inside their slot instead of running over it.
async function namesOverflowing(a: AppPage): Promise<string[]> {
  return a.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".lm-slot")].flatMap((slot) => {
      const name = slot.querySelector<HTMLElement>(".lm-slot-name");
      if (!name) return [];
      const s = slot.getBoundingClientRect();
      const n = name.getBoundingClientRect();
      return n.left < s.left - 0.5 || n.right > s.right + 0.5 ? [name.title] : [];
    }));
}

// Party creatures whose species has a single regular ability although the record names the
// second slot, and a generation-4 name in kana.
const partyCases = [
  { save: "gen4/diamond.sav", trainer: "Paul", id: "58121", slot: 6, name: "Salamander", species: "Salamence", ability: "Intimidate" },
  { save: "gen4/soulsilver.sav", trainer: "Elijah", id: "08714", slot: 3, name: "DIALGA", species: "Dialga", ability: "Pressure" },
  { save: "gen5/black.sav", trainer: "Dii", id: "14568", slot: 1, name: "⑽⑾⑿⒀⒁⒄⒂⒃", species: "Oshawott", ability: "Torrent" },
  { save: "gen6/x.main", trainer: "Serina", id: "37278", slot: 1, name: "Chester", species: "Chespin", ability: "Overgrow" },
  { save: "gen7/sun-moon.main", trainer: "PPorg", id: "36345", slot: 1, name: "Magearna", species: "Magearna", ability: "Soul-Heart" },
];

describe("party creatures of real saves", () => {
  it.each(partyCases)("$save: party slot $slot shows $species with $ability", async (c) => {
    if (skipNote(c.save)) return;
    const a = await importSave(c.save);
    const values = await a.page.locator(".lm-save-grid .lm-info-value").allInnerTexts();
    expect(values[3]).toBe(c.trainer);
    expect(values[4]).toBe(c.id);
    expect(values[5]).toBe("Valid");
    await a.page.getByRole("tab", { name: "Party" }).click();
    await a.page.locator(".lm-slot").nth(c.slot - 1).click();
    expect(await a.page.locator(".lm-detail-card h2").innerText()).toBe(c.name);
    expect(await detailRow(a, "Species")).toBe(c.species);
    expect(await detailRow(a, "Ability")).toBe(c.ability);
    expect(await namesOverflowing(a)).toEqual([]);
  });
});

describe("file sizes", () => {
  // Whatever holds the save, the card gives the size of the file chosen, with the digit grouping
  // of the reader's own status text.
  it("a DS save in an emulator file, a 1 MB dump and an Action Replay file, and a foreign file", async () => {
    const save = "gen4/diamond.sav";
    if (skipNote(save)) return;
    const plain = readFileSync(fixture(save));
    const header = Buffer.alloc(164);
    header.write("ARDS000000000001POKEMON PLATINUM");
    const dir = mkdtempSync(join(tmpdir(), "lumi-sizes-"));
    try {
      const files: [string, Buffer, string][] = [
        ["diamond.dsv", Buffer.concat([plain, Buffer.alloc(106, 0x7c), Buffer.from("|-DESMUME SAVE-|")]), "524,410 bytes"],
        ["diamond-flash.sav", Buffer.concat([plain, plain]), "1,048,576 bytes"],
        ["diamond.duc", Buffer.concat([header, plain]), "524,452 bytes"],
        ["diamond.sav", plain, "524,288 bytes"],
        ["notes.sav", Buffer.alloc(31315, 7), "31,315 bytes"],
      ];
      const stubFiles = Object.fromEntries(files.map(([name, bytes]) => {
        writeFileSync(join(dir, name), bytes);
        return [`/saves/${name}`, { file: join(dir, name) }];
      }));
      const a = await openApp(harness(), { files: stubFiles, dialog: files.map(([name]) => `/saves/${name}`) });
      open.push(a);
      const values = () => a.page.locator(".lm-save-grid .lm-info-value").allInnerTexts();
      for (const [name, , size] of files) {
        await a.page.getByRole("button", { name: "Import save" }).click();
        await expect.poll(async () => (await values())[0]).toBe(name);
        expect((await values())[1]).toBe(size);
      }
      expect(await a.page.locator(".lm-save-status-caption").innerText()).toContain("(31,315 bytes)");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("hidden abilities", () => {
  it("a hidden ability is named as the species' own, not as a regular one", async () => {
    const save = "gen7/sun-moon.main";
    if (skipNote(save)) return;
    const a = await importSave(save);
    await showBox(a, 8);
    await a.page.locator(".lm-slot").nth(8).click();
    expect(await a.page.locator(".lm-detail-card h2").innerText()).toBe("Lugia");
    expect(await detailRow(a, "Ability")).toBe("Multiscale (Hidden)");
  });
});

describe("slot rings in party mode", () => {
  // Diamond's party: slots 2, 4, 5 and 6 are shiny.
  const save = "gen4/diamond.sav";
  const shadow = (a: AppPage, i: number) => a.page.locator(".lm-slot").nth(i).evaluate((e) => getComputedStyle(e).boxShadow);
  const shinyRing = "rgba(255, 212, 74, 0.45)";
  const checkedRing = "rgba(36, 181, 132, 0.34)";

  it("party slots keep the shiny and checked rings beside their bar", async () => {
    if (skipNote(save)) return;
    const a = await importSave(save);
    await a.page.getByRole("tab", { name: "Party" }).click();
    await a.page.mouse.move(1, 1);
    expect(await a.page.locator(".lm-slot").nth(1).getAttribute("class")).toContain("lm-slot-shiny");
    // Slots are reused across views, so the ring arrives through the shadow's transition.
    await expect.poll(() => shadow(a, 1), { timeout: 5000 }).toContain(shinyRing);
    expect(await shadow(a, 1)).toContain("inset");
    // Slot 1 is selected and not shiny; ticked in select mode it shows the checked ring.
    await a.page.getByRole("button", { name: "Select", exact: true }).click();
    await a.page.locator(".lm-slot").nth(2).click();
    await a.page.mouse.move(1, 1);
    await expect.poll(() => shadow(a, 2), { timeout: 5000 }).toContain(checkedRing);
    expect(await shadow(a, 2)).toContain("inset");
  });
});

describe("from a real save into the vault and back", () => {
  const roads = [
    // A generation-4 box creature with a kana nickname.
    { save: "gen4/diamond.sav", box: 4, slot: 20, name: "アルセウス", game: "Pokemon Diamond", origin: "Box 5, slot 20" },
    { save: "gen7/sun-moon.main", party: true, slot: 1, name: "Magearna", game: "Pokemon Sun", origin: "Party slot 1" },
  ];

  it.each(roads)("$save: $name", async (r) => {
    if (skipNote(r.save)) return;
    const a = await importSave(r.save);
    const choose = async () => {
      if (r.party) await a.page.getByRole("tab", { name: "Party" }).click();
      else await showBox(a, r.box ?? 0);
      await a.page.locator(".lm-slot").nth(r.slot - 1).click();
    };
    await choose();
    expect(await namesOverflowing(a)).toEqual([]);
    const toast = a.page.locator(".lm-toast");
    expect(await a.page.locator(".lm-detail-card h2").innerText()).toBe(r.name);
    await a.page.getByRole("button", { name: "Send to Vault" }).click();
    await expect.poll(() => toast.innerText()).toBe(`${r.name} sent to Inbox. It stays in your save view, marked "In Vault".`);
    await expect.poll(() => a.page.locator(".lm-slot-selected .lm-mini-badge-vault").innerText()).toBe("In Vault");
    await a.page.getByRole("button", { name: "Add (copy)" }).click();
    await expect.poll(() => toast.innerText()).toBe(`${r.name} already in vault (added just now).`);

    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await expect.poll(() => a.page.locator(".lm-slot .lm-slot-name").allInnerTexts()).toEqual([r.name]);
    expect(await a.page.locator(".lm-detail-card h2").innerText()).toBe(r.name);
    expect(await detailRow(a, "From Save")).toBe(r.save.split("/").pop());
    expect(await detailRow(a, "Game")).toBe(r.game);
    expect(await detailRow(a, "Origin")).toBe(r.origin);

    // Imported again, the creature stays in its slot with the badge.
    await a.page.locator(".lm-nav-item", { hasText: "Save" }).click();
    await a.page.getByRole("button", { name: "Import save" }).click();
    await expect.poll(() => a.page.getByRole("tab", { name: "Boxes" }).count()).toBe(1);
    await choose();
    await expect.poll(() => a.page.locator(".lm-slot-selected .lm-mini-badge-vault").innerText()).toBe("In Vault");
  });
});
