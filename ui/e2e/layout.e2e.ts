// The interface at the default window (1200 × 800): the detail card beside two rows of the grid
// in the save view, the vault view and the Pokédex; menus, the hover card and toasts that no
// edge or scrolling card cuts; one-line fields and buttons; whole species names; legible type
// chips in both themes; and a window that stops moving once nothing happens.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { distDir, fileHarness, fixture, haveFixture, openApp, trackPages, type AppHarness, type AppPage } from "./host-stub-app";
import { launchBrowser, serveDir } from "./browser";
import { appCsp } from "./host-stub.js";
import { decodePng, pixel } from "./png";

const harness = fileHarness();
const open = trackPages();
const gen3 = "gen3/firered-green.sav";
const defaultWindow = { width: 1200, height: 800 };

interface Rect { top: number; bottom: number; left: number; right: number; height: number }

// A vault of `perBox` entries in each of `boxes` boxes (species 1, 2, …), the first box first.
function vaultOf(boxes: number, perBox: number, species: (i: number) => number = (i) => 1 + i) {
  const bx = Array.from({ length: boxes }, (_, i) => ({ id: `b${i}`, name: i === 0 ? "Inbox" : `Box ${i + 1}`, createdAt: i }));
  const entries = Array.from({ length: boxes * perBox }, (_, i) => ({
    id: `e${i}`, boxId: bx[Math.floor(i / perBox)].id, speciesId: species(i), displayName: `Species #${species(i)}`, nickname: "",
    nature: "Timid", heldItemId: 0, experience: 8000, otName: "RED", personality: 1000 + i, abilitySlot: 1, isHiddenAbility: false,
    friendship: 70, isEgg: false, isBadEgg: false, isShiny: false, moves: [{ id: 33, pp: 35 }, { id: 45, pp: 40 }],
    ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 }, evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 },
    addedAt: 1_700_000_000_000 - i,
    source: { fileName: "firered.sav", gameName: "Pokemon FireRed", trainerName: "RED", trainerId: 7, slotType: "box", boxIndex: 0, slotId: 1 + (i % 30) },
  }));
  return { version: 2, boxes: bx, entries };
}

async function openWith(vault: object | undefined, config: Parameters<typeof openApp>[1] = {}): Promise<AppPage> {
  const a = await openApp(harness(), {
    viewport: defaultWindow,
    ...config,
    prepare: (page) => page.addInitScript((seed) => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
      localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ onboardingSeen: true }));
      if (seed) localStorage.setItem("lumivarrent.vault.v2", seed);
    }, vault ? JSON.stringify(vault) : ""),
  });
  open.push(a);
  return a;
}

const nav = (p: Page, label: string) => p.locator(".lm-nav-item", { has: p.locator(`.lm-nav-label:text-is("${label}")`) });
const rectOf = (p: Page, selector: string) => p.locator(selector).first().evaluate((e) => {
  const r = e.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
}) as Promise<Rect>;

// The rows of the grid (or the Pokédex grid) that are whole inside the window.
const wholeRows = (p: Page, tiles: string) => p.evaluate((sel) => {
  const tops = new Set<number>();
  for (const t of document.querySelectorAll(sel)) {
    const r = t.getBoundingClientRect();
    if (r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth) tops.add(Math.round(r.top));
  }
  return tops.size;
}, tiles);

// The detail card's head, sprite and first section are whole in the window, and no section of
// it is squeezed below its content's height.
async function expectDetailInView(p: Page) {
  for (const part of [".lm-detail-head", ".lm-detail-hero", ".lm-detail-card .lm-info-card"]) {
    const r = await rectOf(p, part);
    expect(r.top, part).toBeGreaterThanOrEqual(0);
    expect(r.bottom, part).toBeLessThanOrEqual(defaultWindow.height);
  }
  const squeezed = await p.locator(".lm-detail-card .lm-info-card").evaluateAll((cards) =>
    cards.filter((c) => c.scrollHeight > c.clientHeight + 1 || c.clientHeight < 30).map((c) => c.firstElementChild?.textContent));
  expect(squeezed).toEqual([]);
}

describe("the default window", () => {
  it.skipIf(!haveFixture(gen3))("save view: the detail card beside two whole rows of the box; a new selection starts the card at its top", async () => {
    const a = await openWith(undefined, { files: { "/s/fr.sav": { file: fixture(gen3) } }, dialog: ["/s/fr.sav"] });
    const p = a.page;
    await p.getByRole("button", { name: "Import save" }).click();
    await expect.poll(() => p.locator(".lm-slot .lm-slot-name").count()).toBe(9);
    await expectDetailInView(p);
    expect(await wholeRows(p, ".lm-grid .lm-slot")).toBeGreaterThanOrEqual(2);

    const card = p.locator(".lm-detail-card");
    await card.evaluate((c) => { c.scrollTop = c.scrollHeight; c.dispatchEvent(new Event("scroll")); });
    expect(await card.evaluate((c) => c.scrollTop)).toBeGreaterThan(0);
    await p.locator(".lm-grid .lm-slot").nth(3).click();
    await expect.poll(() => card.evaluate((c) => c.scrollTop)).toBe(0);
  });

  it("vault view: the summary, tabs and toolbar leave two rows and the card's head in view; the move menu is whole and every box in it takes a click", async () => {
    const a = await openWith(vaultOf(5, 12));
    const p = a.page;
    await nav(p, "Vault").click();
    await expect.poll(() => p.locator(".lm-grid .lm-slot").count()).toBe(12);
    await expectDetailInView(p);
    expect(await wholeRows(p, ".lm-grid .lm-slot")).toBeGreaterThanOrEqual(2);
    const toolbar = await p.locator(".lm-vault-toolbar").evaluate((t) => [t.scrollWidth, t.clientWidth]);
    expect(toolbar[0]).toBeLessThanOrEqual(toolbar[1]);

    await p.getByRole("button", { name: "Move to box…" }).click();
    const items = p.locator(".lm-move-menu .lm-move-menu-item");
    expect(await items.allInnerTexts()).toEqual(["Box 2", "Box 3", "Box 4", "Box 5"]);
    const hits = await items.evaluateAll((els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
      return inside && document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) === e;
    }));
    expect(hits).toEqual([true, true, true, true]);
    await items.last().click();
    await expect.poll(() => p.locator(".lm-toast").innerText()).toBe("Moved to Box 5.");
    // The toast lies over the foot of the detail column, not over the grid.
    const toast = await rectOf(p, ".lm-toast");
    const covered = await p.locator(".lm-grid .lm-slot").evaluateAll((slots, t) => slots.some((s) => {
      const r = s.getBoundingClientRect();
      return r.left < t.right && r.right > t.left && r.top < t.bottom && r.bottom > t.top;
    }), toast);
    expect(covered).toBe(false);
  });

  it("the hover card stays whole inside the window at its bottom-right corner", async () => {
    const a = await openWith(vaultOf(1, 12));
    const p = a.page;
    await nav(p, "Vault").click();
    await expect.poll(() => p.locator(".lm-grid .lm-slot").count()).toBe(12);
    const slot = await rectOf(p, ".lm-grid .lm-slot:nth-child(8)");
    await p.mouse.move(slot.right - 30, Math.min(slot.bottom, defaultWindow.height) - 30);
    const card = await rectOf(p, ".lm-hover-preview");
    expect(card.right).toBeLessThanOrEqual(defaultWindow.width);
    expect(card.bottom).toBeLessThanOrEqual(defaultWindow.height);
    expect(card.top).toBeGreaterThanOrEqual(0);
  });

  it("Pokédex: the species card and two whole rows of tiles; every species name shows whole at 1200, 1440 and 1920 and in the Living Dex", async () => {
    const all = vaultOf(1, 1025);
    const a = await openWith(all);
    const p = a.page;
    await nav(p, "Pokédex").click();
    await p.locator(".lm-dex-tile").first().click();
    await expectDetailInView(p);
    expect(await wholeRows(p, ".lm-pokedex-grid .lm-dex-tile")).toBeGreaterThanOrEqual(2);

    // A name is whole when it overflows neither its line nor its tile and no word of it breaks.
    const cutNames = () => p.locator(".lm-dex-tile").evaluateAll((tiles) => tiles.flatMap((t) => {
      const name = t.querySelector(".lm-dex-tile-name") as HTMLElement;
      const text = name.firstChild as Text | null;
      if (!text) return [];
      const box = t.getBoundingClientRect();
      const r = name.getBoundingClientRect();
      let at = 0;
      const brokenWord = name.textContent!.split(/(?<=[\s-])/).some((w) => {
        const range = document.createRange();
        range.setStart(text, at);
        range.setEnd(text, (at += w.length));
        return new Set([...range.getClientRects()].map((c) => Math.round(c.top))).size > 1;
      });
      return name.scrollWidth > name.clientWidth + 1 || r.bottom > box.bottom || r.left < box.left || r.right > box.right || brokenWord
        ? [name.textContent] : [];
    }));
    // The compact grid draws the rows near its scroll position: walk it from top to bottom.
    const walkCompact = async () => {
      const grid = p.locator(".lm-pokedex-grid");
      const cut = new Set<string>();
      for (let top = 0; ; top += 400) {
        const end = await grid.evaluate((g, y) => { g.scrollTop = y; g.dispatchEvent(new Event("scroll")); return g.scrollTop + g.clientHeight >= g.scrollHeight - 1; }, top);
        await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        for (const n of await cutNames()) cut.add(n ?? "");
        if (end) return [...cut];
      }
    };
    for (const width of [1200, 1440, 1920]) {
      await p.setViewportSize({ width, height: width === 1200 ? 800 : 1000 });
      expect(await walkCompact(), `cut names at ${width}`).toEqual([]);
    }
    await p.setViewportSize({ width: 1440, height: 1000 });
    await p.getByRole("button", { name: "Living Dex" }).click();
    const cutLiving = new Set<string>();
    for (let page = 0; page < 35; page++) {
      await expect.poll(() => p.locator(".lm-pokedex-livingnav .lm-box-title").innerText()).toBe(`Box ${page + 1}`);
      for (const n of await cutNames()) cutLiving.add(n ?? "");
      await p.getByRole("button", { name: "Next page" }).click();
    }
    expect([...cutLiving]).toEqual([]);
  }, 240_000);

  it("Pokédex: the grid scrolled to its end shows its last row whole in the window, the page unscrolled, in every generation", async () => {
    const a = await openWith(vaultOf(1, 30));
    const p = a.page;
    await nav(p, "Pokédex").click();
    const seen: Record<string, unknown> = {};
    for (const gen of ["Gen 1", "Gen 4", "All Gens"]) {
      await p.locator(".lm-gen-chip", { has: p.locator(`.lm-gen-chip-label:text-is("${gen}")`) }).click();
      const grid = p.locator(".lm-pokedex-grid");
      await grid.evaluate((g) => { g.scrollTop = g.scrollHeight; g.dispatchEvent(new Event("scroll")); });
      await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      seen[gen] = await p.evaluate(() => {
        const tiles = [...document.querySelectorAll(".lm-pokedex-grid .lm-dex-tile")];
        const last = tiles.at(-1)!.getBoundingClientRect();
        return { last: tiles.at(-1)!.querySelector(".lm-dex-tile-num")?.textContent, whole: last.bottom <= innerHeight && last.top >= 0,
                 page: document.scrollingElement!.scrollHeight <= innerHeight };
      });
    }
    expect(seen).toEqual({
      "Gen 1": { last: "#151", whole: true, page: true },
      "Gen 4": { last: "#493", whole: true, page: true },
      "All Gens": { last: "#1025", whole: true, page: true },
    });
  });
});

describe("small states at the default window", () => {
  it("the prompts' and the opponent search's fields are one line tall; labels of buttons stay on one line; the search placeholder is whole", async () => {
    const a = await openWith(vaultOf(1, 12));
    const p = a.page;
    await nav(p, "Vault").click();
    const placeholder = await p.locator(".lm-filter-bar .lm-search-input").evaluate((el) => {
      const input = el as HTMLInputElement;
      const cs = getComputedStyle(input, "::placeholder");
      const ctx = document.createElement("canvas").getContext("2d")!;
      ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const room = input.clientWidth - parseFloat(getComputedStyle(input).paddingLeft) - parseFloat(getComputedStyle(input).paddingRight);
      return { text: ctx.measureText(input.placeholder).width, room };
    });
    expect(placeholder.text).toBeLessThanOrEqual(placeholder.room);

    for (const button of ["+ New Box", "Rename"]) {
      await p.getByRole("button", { name: button, exact: true }).click();
      const field = await rectOf(p, ".lm-modal-question input");
      expect(field.height, button).toBeLessThan(60);
      await p.locator(".lm-modal-question").getByRole("button", { name: "Cancel" }).click();
      await expect.poll(() => p.locator(".lm-modal-question").count()).toBe(0);
    }

    await nav(p, "Team Builder").click();
    await p.getByRole("button", { name: "+ Add opponent" }).click();
    expect((await rectOf(p, ".lm-modal-picker .lm-search-input")).height).toBeLessThan(60);
    await p.getByPlaceholder("Search by name or dex # (min 2 chars)").fill("mew");
    await p.locator(".lm-modal-picker .lm-picker-item").first().click();
    // Each card of the plan keeps its type pills inside it.
    const spilled = await p.locator(".lm-recommend-card").evaluateAll((cards) => cards.filter((c) => {
      const box = c.getBoundingClientRect();
      return [...c.querySelectorAll(".lm-type-pill")].some((t) => { const r = t.getBoundingClientRect(); return r.left < box.left || r.right > box.right; });
    }).length);
    expect(spilled).toBe(0);

    await p.getByRole("button", { name: "Settings", exact: true }).click();
    const wrapped = await p.locator(".lm-modal button:visible").evaluateAll((bs) => bs.filter((b) => {
      const range = document.createRange();
      range.selectNodeContents(b);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
    }).map((b) => b.textContent));
    expect(wrapped).toEqual([]);
  });

  it("each view opens at its top, whatever the view before was scrolled to", async () => {
    const a = await openWith(vaultOf(1, 12));
    const p = a.page;
    await nav(p, "Compare").click();
    for (const side of [0, 1]) {
      await p.locator(".lm-compare-card").nth(side).getByRole("button", { name: "Choose Pokémon" }).click();
      await p.locator(".lm-modal-picker .lm-picker-item").nth(side).click();
    }
    for (const [from, to] of [["Compare", "Vault"], ["Vault", "Team Builder"], ["Team Builder", "Save"]]) {
      await nav(p, from).click();
      await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      expect(await p.evaluate(() => scrollY), `${from} scrolls`).toBeGreaterThan(0);
      await nav(p, to).click();
      expect(await p.evaluate(() => scrollY), `${to} after ${from}`).toBe(0);
    }
    await nav(p, "Vault").click();
    expect((await rectOf(p, ".lm-vault-toolbar")).top).toBeGreaterThanOrEqual(0);
  });

  it("keyboard focus shows a ring of its own on every control of a prompt and of Settings", async () => {
    const a = await openWith(vaultOf(1, 3));
    const p = a.page;
    // What the focused control draws around itself; the engine's own "auto" ring is not drawn
    // by every web view around a styled button.
    const ring = () => p.evaluate(() => {
      const e = document.activeElement as HTMLElement;
      const cs = getComputedStyle(e);
      const width = parseFloat(cs.outlineWidth);
      const own = cs.outlineStyle === "solid" && width >= 2;
      const field = e.tagName === "INPUT" && cs.boxShadow !== "none";
      return { what: e.textContent?.trim() || e.getAttribute("aria-label") || e.tagName, shown: own || field };
    });
    const tabThrough = async (dialog: string, count: number) => {
      const seen: { what: string; shown: boolean }[] = [];
      for (let i = 0; i < count; i++) {
        await p.keyboard.press("Tab");
        if (await p.evaluate((sel) => !document.querySelector(sel)?.contains(document.activeElement), dialog)) break;
        seen.push(await ring());
      }
      return seen;
    };
    await nav(p, "Vault").click();
    for (const button of ["+ New Box", "Rename"]) {
      await p.getByRole("button", { name: button, exact: true }).click();
      const seen = await tabThrough(".lm-modal-question", 3);
      expect(seen.map((s) => s.what), button).toEqual(expect.arrayContaining(["Cancel", "OK"]));
      expect(seen.filter((s) => !s.shown), button).toEqual([]);
      await p.keyboard.press("Escape");
      await expect.poll(() => p.locator(".lm-modal-question").count()).toBe(0);
    }
    await p.getByRole("button", { name: "Settings", exact: true }).click();
    const buttons = await p.locator(".lm-modal button:visible, .lm-modal input:visible, .lm-modal select:visible").count();
    const seen = await tabThrough(".lm-modal", buttons + 1);
    expect(seen.length).toBeGreaterThanOrEqual(buttons);
    expect(seen.filter((s) => !s.shown)).toEqual([]);
  });

  it("in both vault pickers the tiles of the first and the last column draw their whole focus ring inside the scrolling list", async () => {
    const a = await openWith(vaultOf(2, 12));
    const p = a.page;
    // The ring's outer edge against the list's visible box: the list scrolls, so it cuts off
    // whatever lies outside it. Half a pixel for the dialog's opening, scaled as it comes.
    const ring = () => p.evaluate(() => {
      const e = document.activeElement as HTMLElement;
      const list = e.closest(".lm-picker-grid") as HTMLElement;
      const cs = getComputedStyle(e);
      const out = parseFloat(cs.outlineWidth) + parseFloat(cs.outlineOffset);
      const r = e.getBoundingClientRect();
      const left = list.getBoundingClientRect().left + list.clientLeft;
      return { name: e.querySelector(".lm-picker-name")?.textContent, cut: r.left - out < left - 0.5 || r.right + out > left + list.clientWidth + 0.5 };
    });
    for (const [view, opener] of [["Team Builder", "+ Add Pokémon"], ["Compare", "Choose Pokémon"]]) {
      await nav(p, view).click();
      await p.getByRole("button", { name: opener }).first().click();
      const columns = await p.evaluate(() => getComputedStyle(document.querySelector(".lm-picker-line")!).gridTemplateColumns.split(" ").length);
      expect(columns, view).toBeGreaterThan(1);
      const seen = [];
      for (let i = 0; i < columns; i++) {
        await p.keyboard.press("Tab");
        if (i === 0 || i === columns - 1) seen.push(await ring());
      }
      expect(seen.map((s) => [typeof s.name, s.cut]), view).toEqual([["string", false], ["string", false]]);
      await p.keyboard.press("Escape");
      await expect.poll(() => p.locator(".lm-modal-picker").count()).toBe(0);
    }
  });

  it("the claimed gift's countdown and the save card's Reading keep their labels on one line, inside their buttons", async () => {
    const a = await openWith(undefined, { files: { "/s/slow.sav": { size: 32_768 } }, dialog: ["/s/slow.sav"] });
    const p = a.page;
    // The gift was claimed a moment ago: its entry shows the time to the next one.
    await p.evaluate(() => {
      const prefs = JSON.parse(localStorage.getItem("lumivarrent.prefs.v1") ?? "{}");
      localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ ...prefs, lastGiftAt: Date.now() - 5_000 }));
    });
    await p.reload();
    await expect.poll(() => nav(p, "Mystery Gift").locator(".lm-nav-count").innerText()).toMatch(/^29d 23h$/);
    // The file's status is never answered, so the import stays at "Reading".
    await p.evaluate(() => {
      const bridge = (window as unknown as { hostBridge: { invoke: (cmd: string, ...rest: unknown[]) => Promise<unknown> } }).hostBridge;
      const invoke = bridge.invoke.bind(bridge);
      bridge.invoke = (cmd, ...rest) => (cmd === "plugin:fs|stat" ? new Promise(() => {}) : invoke(cmd, ...rest));
    });
    await p.getByRole("button", { name: "Import save" }).click();
    const reading = p.locator(".lm-sidebar .lm-card-title-row button");
    await expect.poll(() => reading.innerText()).toBe("Reading");
    const lines = (sel: string) => p.locator(sel).evaluateAll((els) => els.map((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return [e.textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
    }));
    expect((await lines(".lm-nav-label, .lm-nav-count, .lm-nav-badge")).filter(([, n]) => n !== 1)).toEqual([]);
    const fit = await reading.evaluate((b) => {
      const card = b.closest(".lm-card")!.getBoundingClientRect();
      const r = b.getBoundingClientRect();
      return { inside: b.scrollWidth <= b.clientWidth + 1, withinCard: r.right <= card.right };
    });
    expect(fit).toEqual({ inside: true, withinCard: true });
    const readingLines = await reading.evaluate((b) => {
      const text = [...b.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim())!;
      const range = document.createRange();
      range.selectNodeContents(text);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect(readingLines).toBe(1);
  });

  it("a dialog keeps its place while its content changes", async () => {
    const a = await openWith(vaultOf(1, 3));
    const p = a.page;
    await nav(p, "Team Builder").click();
    await p.getByRole("button", { name: "+ Add opponent" }).click();
    const top = () => rectOf(p, ".lm-modal-picker").then((r) => Math.round(r.top));
    // From where it rests once it has faded in.
    await p.evaluate(() => Promise.all(document.getAnimations().filter((x) => x.effect?.getComputedTiming().iterations !== Infinity).map((x) => x.finished.catch(() => {}))));
    const first = await top();
    const field = p.getByPlaceholder("Search by name or dex # (min 2 chars)");
    for (const text of ["pi", "pika", "zzzz", ""]) {
      await field.fill(text);
      expect(await top(), `after "${text}"`).toBe(first);
    }
  });

  it("the wheel inside a dialog scrolls the dialog, never the page behind it", async () => {
    const a = await openWith(vaultOf(1, 30));
    const p = a.page;
    await nav(p, "Vault").click();
    await p.getByRole("button", { name: "Settings", exact: true }).click();
    const modal = await rectOf(p, ".lm-modal");
    await p.mouse.move((modal.left + modal.right) / 2, (modal.top + modal.bottom) / 2);
    for (let i = 0; i < 8; i++) await p.mouse.wheel(0, 400);
    await expect.poll(() => p.locator(".lm-modal").evaluate((m) => m.scrollTop)).toBeGreaterThan(0);
    expect(await p.evaluate(() => scrollY)).toBe(0);
  });
});

// WCAG's contrast of two colours as drawn (a colour with alpha over the other), for the page's
// own measuring of what it draws.
interface Contrast {
  parse(css: string): number[];
  over(fg: number[], bg: number[]): number[];
  ratio(x: number[], y: number[]): number;
}
const withContrast = (p: Page) => p.evaluate(() => {
  const parse = (s: string) => (s.match(/[\d.]+/g) ?? []).map(Number);
  const over = (fg: number[], bg: number[]) => fg.slice(0, 3).map((c, i) => c * (fg[3] ?? 1) + bg[i] * (1 - (fg[3] ?? 1)));
  const lum = (rgb: number[]) => rgb.map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
    .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (x: number[], y: number[]) => { const [hi, lo] = [lum(x), lum(y)].sort((m, n) => n - m); return (hi + 0.05) / (lo + 0.05); };
  (window as unknown as { __contrast: Contrast }).__contrast = { parse, over, ratio };
});

describe("type chips", () => {
  it.each(["light", "dark"] as const)("in the %s theme each chip's text is as legible as its type's pill, and Dark and Ghost reach 4.5:1", async (theme) => {
    const a = await openWith(vaultOf(1, 3), { colorScheme: theme });
    const p = a.page;
    await nav(p, "Vault").click();
    await withContrast(p);
    const chips = await p.locator(".lm-type-filter-chip").evaluateAll((els) => {
      const { parse, over, ratio } = (window as unknown as { __contrast: Contrast }).__contrast;
      // The page behind the chips, as the theme's own background colour.
      const hex = getComputedStyle(document.documentElement).getPropertyValue("--lm-app-bg-main").trim().replace("#", "");
      const page = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
      return els.map((el) => {
        const cs = getComputedStyle(el);
        const alpha = Number(cs.opacity);
        const bg = over(parse(cs.backgroundColor), page);
        const fg = over(parse(cs.color), bg);
        // As drawn: the whole chip at its opacity over the page.
        return { type: el.textContent!, shown: ratio(over([...fg, alpha], page), over([...bg, alpha], page)), pill: ratio(fg, bg) };
      });
    });
    expect(chips).toHaveLength(17);
    for (const c of chips) expect(c.shown, c.type).toBeGreaterThanOrEqual(c.pill - 0.01);
    for (const type of ["Dark", "Ghost"]) expect(chips.find((c) => c.type === type)!.shown, type).toBeGreaterThanOrEqual(4.5);
  });
});

describe("motion", () => {
  it("no animation runs on its own: the gift badge pulses a few times and rests, and with less motion asked for nothing moves", async () => {
    const a = await openWith(undefined);
    const p = a.page;
    const endless = () => p.evaluate(() => document.getAnimations()
      .filter((x) => x.effect?.getComputedTiming().iterations === Infinity).map((x) => (x as CSSAnimation).animationName));
    expect(await p.locator(".lm-nav-badge-ready").innerText()).toBe("Ready!");
    expect(await endless()).toEqual([]);
    await expect.poll(() => p.evaluate(() => document.getAnimations().filter((x) => x.playState === "running").length), { timeout: 10_000 }).toBe(0);

    const calm = await openWith(undefined, { reducedMotion: "reduce" });
    await calm.page.locator(".lm-nav-badge-ready").waitFor();
    const durations = await calm.page.evaluate(() => document.getAnimations().map((x) => x.effect?.getComputedTiming().endTime));
    expect(durations.every((d) => d === 0)).toBe(true);
  }, 30_000);
});

describe("nothing stale, stuck, cut or jumping", () => {
  const named = (names: string[], species: number[]) => {
    const v = vaultOf(1, names.length, (i) => species[i]);
    v.entries.forEach((e, i) => { e.displayName = names[i]; });
    return v;
  };

  it("the hover card goes with its card when a filter takes it off the grid, and shows the card the pointer moves over", async () => {
    const a = await openWith(named(["MEOWTH", "NIDORAN♀", "NIDORAN♂", "PIKACHU"], [52, 29, 32, 25]));
    const p = a.page;
    await nav(p, "Vault").click();
    const meowth = await rectOf(p, ".lm-grid .lm-slot:nth-child(1)");
    await p.mouse.move(meowth.left + 40, meowth.top + 40);
    await expect.poll(() => p.locator(".lm-hover-preview-name").innerText()).toBe("MEOWTH");
    await p.keyboard.press("/");
    await p.keyboard.type("nido");
    await expect.poll(() => p.locator(".lm-grid .lm-slot-name").allInnerTexts()).toEqual(["NIDORAN♀", "NIDORAN♂"]);
    await expect.poll(() => p.locator(".lm-hover-preview").count()).toBe(0);
    // Over the empty space where MEOWTH's neighbours were, the pointer finds no card.
    const gone = await rectOf(p, ".lm-grid .lm-slot:nth-child(2)");
    await p.mouse.move(gone.right + 60, gone.top + 40);
    await p.mouse.move(gone.right + 80, gone.top + 50);
    expect(await p.locator(".lm-hover-preview").count()).toBe(0);
    // The card that moved under the pointer shows itself as soon as the pointer moves.
    await p.mouse.move(meowth.left + 40, meowth.top + 40);
    await p.mouse.move(meowth.left + 44, meowth.top + 42);
    await expect.poll(() => p.locator(".lm-hover-preview-name").innerText()).toBe("NIDORAN♀");
  });

  it("the toolbar and the grid keep their place when a box is made or deleted and with 100 boxes; a long box name is shortened and whole in its tooltips", async () => {
    const a = await openWith(vaultOf(1, 6));
    const p = a.page;
    await nav(p, "Vault").click();
    const places = async () => ({ toolbar: (await rectOf(p, ".lm-vault-toolbar")).top, grid: (await rectOf(p, ".lm-grid")).top });
    const first = await places();
    await p.getByRole("button", { name: "+ New Box", exact: true }).click();
    await p.locator(".lm-modal-question input").fill("Legendary Birds & Co");
    await p.locator(".lm-modal-question").getByRole("button", { name: "OK" }).click();
    await expect.poll(() => p.locator(".lm-vault-box-tab").count()).toBe(2);
    await p.locator(".lm-vault-box-tab").first().click();
    expect(await places(), "with a second box").toEqual(first);
    await p.getByRole("button", { name: "↶ Undo", exact: true }).click();
    await expect.poll(() => p.locator(".lm-vault-box-tab").count()).toBe(1);
    expect(await places(), "after the undo").toEqual(first);

    const many = vaultOf(100, 1);
    many.boxes[1].name = "Legendary Birds & Co";
    const b = await openWith(many);
    const q = b.page;
    await nav(q, "Vault").click();
    expect(await (async () => ({ toolbar: (await rectOf(q, ".lm-vault-toolbar")).top, grid: (await rectOf(q, ".lm-grid")).top }))(), "with 100 boxes").toEqual(first);
    const strip = await rectOf(q, ".lm-vault-box-tabs");
    const tabTops = await q.locator(".lm-vault-box-tab").evaluateAll((ts) => new Set(ts.map((t) => Math.round(t.getBoundingClientRect().top))).size);
    expect(tabTops).toBe(1);
    expect(strip.height).toBeLessThan(70);
    const arrow = async () => (await rectOf(q, ".lm-topbar .lm-box-nav-btn:last-of-type")).left;
    const shortAt = await arrow();
    await q.locator(".lm-vault-box-tab").nth(1).click();
    expect(await arrow(), "the › arrow stays under the pointer").toBe(shortAt);
    const tab = q.locator(".lm-vault-box-tab").nth(1);
    expect(await tab.getAttribute("title")).toBe("Legendary Birds & Co");
    expect(await tab.locator(".lm-vault-box-tab-name").evaluate((n) => n.scrollWidth > n.clientWidth)).toBe(true);
    const title = q.locator(".lm-topbar .lm-box-title");
    expect(await title.getAttribute("title")).toBe("Legendary Birds & Co");
    const lines = (sel: string) => q.locator(sel).evaluate((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect(await lines(".lm-topbar .lm-box-title")).toBe(1);
    expect(await lines(".lm-import-btn")).toBe(1);
    // The last box, reached by the keys, is scrolled into the strip's view.
    await q.keyboard.press("[");
    await q.keyboard.press("[");
    await expect.poll(() => q.locator(".lm-topbar .lm-box-title").innerText()).toBe("Box 100");
    const last = await rectOf(q, ".lm-vault-box-tab-active");
    expect(last.left).toBeGreaterThanOrEqual(strip.left);
    expect(last.right).toBeLessThanOrEqual(strip.right);
  });

  it("the vault toolbar's Import shows its focus ring; a toast lies above an open dialog; no slot count without a save", async () => {
    const a = await openWith(vaultOf(1, 3));
    const p = a.page;
    expect(await p.locator(".lm-grid-head-meta .lm-chip").allInnerTexts()).toEqual(["No box data"]);
    await nav(p, "Vault").click();
    await p.getByRole("button", { name: "Export", exact: true }).focus();
    await p.keyboard.press("Tab");
    const ring = await p.evaluate(() => {
      const input = document.activeElement as HTMLInputElement;
      const label = input.closest("label")!;
      const cs = getComputedStyle(label);
      return { type: input.type, style: cs.outlineStyle, width: parseFloat(cs.outlineWidth) };
    });
    expect(ring).toEqual({ type: "file", style: "solid", width: 2 });

    await p.getByRole("button", { name: "Settings", exact: true }).click();
    await p.getByRole("button", { name: "Reset tips", exact: true }).click();
    // Hit-tested as if it took the pointer (it lets clicks through to what lies beneath it).
    const onTop = await p.locator(".lm-toast").evaluate((t) => {
      t.style.pointerEvents = "auto";
      const r = t.getBoundingClientRect();
      return document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) === t;
    });
    expect(onTop).toBe(true);
  });

  it("an egg in the Team and Compare pickers shows the grid's placeholder", async () => {
    const v = named(["EGG", "PIKACHU"], [25, 25]);
    v.entries[0].isEgg = true;
    const a = await openWith(v);
    const p = a.page;
    await nav(p, "Team Builder").click();
    await p.locator(".lm-team-slot").first().getByRole("button", { name: "+ Add Pokémon" }).click();
    const egg = p.locator(".lm-modal-picker .lm-picker-item", { hasText: "EGG" }).locator(".lm-slot-fallback");
    expect(await egg.innerText()).toBe("EG");
    expect(await egg.evaluate((e) => (e as HTMLElement).offsetWidth)).toBe(64);
    await p.locator(".lm-modal-picker .lm-modal-close").click();
    await nav(p, "Compare").click();
    await p.locator(".lm-compare-card").first().getByRole("button", { name: "Choose Pokémon" }).click();
    await p.locator(".lm-modal-picker .lm-picker-item", { hasText: "EGG" }).click();
    expect(await p.locator(".lm-compare-card .lm-detail-fallback").innerText()).toBe("EG");
  });

  it.each(["light", "dark"] as const)("in the %s theme Team Builder's counters read at 4.5:1 or more", async (theme) => {
    const a = await openWith(named(["CHARIZARD"], [6]), { colorScheme: theme });
    const p = a.page;
    await nav(p, "Team Builder").click();
    await p.locator(".lm-team-slot").first().getByRole("button", { name: "+ Add Pokémon" }).click();
    await p.locator(".lm-modal-picker .lm-picker-item").first().click();
    await withContrast(p);
    const ratios = await p.locator(".lm-coverage-chip").evaluateAll((els) => {
      const { parse, over, ratio } = (window as unknown as { __contrast: Contrast }).__contrast;
      // What lies behind a chip: every background from the page up to it, each over the one below.
      const behind = (el: Element) => {
        const chain: Element[] = [];
        for (let e: Element | null = el; e; e = e.parentElement) chain.unshift(e);
        const hex = getComputedStyle(document.documentElement).getPropertyValue("--lm-app-bg-main").trim().replace("#", "");
        let bg = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
        for (const e of chain) {
          const cs = getComputedStyle(e);
          const c = parse(cs.backgroundColor);
          if (c.length >= 3 && !(c.length === 4 && c[3] === 0)) bg = over(c, bg);
          const grad = cs.backgroundImage.match(/rgba?\([^)]*\)/);
          if (grad) bg = over(parse(grad[0]), bg);
        }
        return bg;
      };
      return els.map((el) => ({ text: el.textContent!.replace(/\d+$/, ""), ratio: ratio(over(parse(getComputedStyle(el).color), behind(el)), behind(el)) }));
    });
    expect(ratios.length).toBeGreaterThan(0);
    const low = [...new Set(ratios.filter((r) => r.ratio < 4.5).map((r) => `${r.text} ${r.ratio.toFixed(2)}`))];
    expect(low).toEqual([]);
  });
});

// The pieces of an element's text (cut by `pattern`; a group in it keeps what it cuts at as
// pieces too) that the element draws over more than one line: a word broken where it should not be.
const brokenPieces = (p: Page, selector: string, pattern: RegExp) => p.locator(selector).evaluateAll((els, src) => els.flatMap((el) => {
  const nodes: [Text, number][] = [];
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  let text = "";
  for (let n = walk.nextNode(); n; n = walk.nextNode()) { nodes.push([n as Text, text.length]); text += (n as Text).data; }
  // The node holding the character at `i` (the one before it for an end).
  const at = (i: number, end: boolean) => {
    const [node, start] = [...nodes].reverse().find(([, s]) => (end ? s < i : s <= i))!;
    return [node, i - start] as const;
  };
  const broken: string[] = [];
  let from = 0;
  for (const piece of text.split(new RegExp(src))) {
    const to = from + piece.length;
    if (piece.trim()) {
      const range = document.createRange();
      range.setStart(...at(from, false));
      range.setEnd(...at(to, true));
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) broken.push(piece);
    }
    from = to;
  }
  return broken;
}), pattern.source);

const settled = (p: Page) => p.evaluate(() => Promise.all(document.getAnimations()
  .filter((x) => x.effect?.getComputedTiming().iterations !== Infinity).map((x) => x.finished.catch(() => {}))));

// A file name's words: cut after "_" and "-", at spaces and before a dot.
const fileWords = /(?<=[_\-\s])|(?=\.)/;

describe.each(["light", "dark"] as const)("at the default window in the %s theme", (theme) => {
  it("Settings scrolled to its foot keeps its head and × in view: a click at the × closes it and toggles nothing", async () => {
    const a = await openWith(vaultOf(1, 3), { colorScheme: theme });
    const p = a.page;
    await p.getByRole("button", { name: "Settings", exact: true }).click();
    await settled(p);
    const modal = p.locator(".lm-modal");
    await modal.evaluate((m) => { m.scrollTop = m.scrollHeight; });
    expect(await modal.evaluate((m) => m.scrollTop)).toBeGreaterThan(0);
    const box = await rectOf(p, ".lm-modal");
    const close = await rectOf(p, ".lm-modal-close");
    expect(close.top).toBeGreaterThanOrEqual(box.top);
    expect(close.bottom).toBeLessThanOrEqual(box.bottom);
    // The content scrolls under the head, not over it.
    const hits = await p.evaluate(([x, y, hx, hy]) => {
      const at = (px: number, py: number) => document.elementFromPoint(px, py);
      return { close: at(x, y)?.closest(".lm-modal-close") !== null, head: at(hx, hy)?.closest(".lm-modal-head") !== null };
    }, [(close.left + close.right) / 2, (close.top + close.bottom) / 2, box.left + 40, close.bottom + 4]);
    expect(hits).toEqual({ close: true, head: true });
    await p.mouse.click((close.left + close.right) / 2, (close.top + close.bottom) / 2);
    await expect.poll(() => p.locator(".lm-modal").count()).toBe(0);
    const prefs = await p.evaluate(() => JSON.parse(localStorage.getItem("lumivarrent.prefs.v1") ?? "{}"));
    expect(prefs.confirmDestructive).not.toBe(false);
    expect(prefs.hoverPreview).not.toBe(false);
  });

  it.skipIf(!haveFixture(gen3))("file names break only between their words; the detail note keeps its parts whole", async () => {
    const v = vaultOf(1, 120, (i) => 906 + (i % 100));
    v.entries.forEach((e, i) => {
      e.experience = 1_640_000;
      e.source.fileName = i % 2 ? "crystal__200920251430.sav" : "pokemon_firered.sav";
    });
    const a = await openWith(v, { colorScheme: theme, files: { "/s/pokemon_firered.sav": { file: fixture(gen3) } }, dialog: ["/s/pokemon_firered.sav"] });
    const p = a.page;
    await p.getByRole("button", { name: "Import save" }).click();
    await expect.poll(() => p.locator(".lm-slot .lm-slot-name").count()).toBe(9);
    const fileValue = ".lm-sidebar .lm-info-block:first-child .lm-info-value";
    expect(await p.locator(fileValue).innerText()).toBe("pokemon_firered.sav");
    expect(await brokenPieces(p, fileValue, fileWords)).toEqual([]);
    const notePieces = /( \| )/;
    expect(await brokenPieces(p, ".lm-detail-note", notePieces)).toEqual([]);
    await p.getByRole("tab", { name: "Party" }).click();
    await p.locator(".lm-grid .lm-slot").first().click();
    await expect.poll(() => p.locator(".lm-detail-note").innerText()).toMatch(/\| Party Slot 1$/);
    expect(await brokenPieces(p, ".lm-detail-note", notePieces)).toEqual([]);

    await nav(p, "Vault").click();
    for (const n of [119, 120]) {
      await p.locator(".lm-grid .lm-slot").nth(n - 1).click();
      await expect.poll(() => p.locator(".lm-detail-note").innerText()).toMatch(new RegExp(`\\| Lv\\. 100 \\| Entry ${n}$`));
      expect(await brokenPieces(p, ".lm-detail-note", notePieces), `entry ${n}`).toEqual([]);
      const from = p.locator(".lm-detail-card .lm-info-row", { has: p.locator("span", { hasText: "From Save" }) });
      expect(await from.locator("strong").innerText()).toBe(n % 2 ? "pokemon_firered.sav" : "crystal__200920251430.sav");
      expect(await brokenPieces(p, ".lm-detail-card .lm-info-row:has(> span:text-is('From Save')) > strong", fileWords), `entry ${n}`).toEqual([]);
    }
  });

  it("a renamed box's tab is scrolled whole into the strip; a long name is shortened in the move menu, whole in its tooltip", async () => {
    const v = vaultOf(6, 2);
    ["Inbox", "Gym Leaders", "Elite Four", "Champions", "Starters", "Box 6"].forEach((name, i) => { v.boxes[i].name = name; });
    const a = await openWith(v, { colorScheme: theme });
    const p = a.page;
    await nav(p, "Vault").click();
    const tabs = p.locator(".lm-vault-box-tab");
    await tabs.last().click();
    const wholeInStrip = async () => {
      const strip = await rectOf(p, ".lm-vault-box-tabs");
      const tab = await rectOf(p, ".lm-vault-box-tab-active");
      return tab.left >= strip.left - 0.5 && tab.right <= strip.right + 0.5;
    };
    expect(await wholeInStrip()).toBe(true);
    const long = "Shinies ★ & Legendary Birds of Kanto";
    await p.getByRole("button", { name: "Rename", exact: true }).click();
    await p.locator(".lm-modal-question input").fill(long);
    await p.locator(".lm-modal-question").getByRole("button", { name: "OK" }).click();
    await expect.poll(() => tabs.last().getAttribute("title")).toBe(long);
    expect(await wholeInStrip()).toBe(true);

    await tabs.first().click();
    await p.locator(".lm-grid .lm-slot").first().click();
    await p.getByRole("button", { name: "Move to box…" }).click();
    const menu = await rectOf(p, ".lm-move-menu");
    expect(menu.right - menu.left).toBeLessThanOrEqual(320);
    expect(menu.right).toBeLessThanOrEqual(defaultWindow.width - 8);
    const items = await p.locator(".lm-move-menu .lm-move-menu-item").evaluateAll((els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      const m = e.parentElement!.getBoundingClientRect();
      return { name: e.textContent, inside: r.left >= m.left && r.right <= m.right, whole: e.scrollWidth <= e.clientWidth, title: e.getAttribute("title") };
    }));
    expect(items.map((i) => i.name)).toEqual(["Gym Leaders", "Elite Four", "Champions", "Starters", long]);
    expect(items.filter((i) => !i.inside || i.title !== i.name)).toEqual([]);
    expect(items.filter((i) => !i.whole).map((i) => i.name)).toEqual([long]);
  });

  it("Where to catch keeps each game's count of spots on one line beside the game", async () => {
    const a = await openWith(vaultOf(1, 30, (i) => 1 + i), { colorScheme: theme });
    const p = a.page;
    await nav(p, "Pokédex").click();
    await p.locator(".lm-dex-tile", { hasText: "Charizard" }).first().click();
    await expect.poll(() => p.locator(".lm-locations-version").count()).toBeGreaterThan(1);
    const games = await p.locator(".lm-locations-version summary").evaluateAll((sums) => sums.map((s) => {
      const count = s.querySelector(".lm-locations-count")!;
      const range = document.createRange();
      range.selectNodeContents(count);
      const box = s.getBoundingClientRect();
      const r = count.getBoundingClientRect();
      return { game: s.textContent, lines: new Set([...range.getClientRects()].map((c) => Math.round(c.top))).size, inside: r.left >= box.left && r.right <= box.right };
    }));
    expect(games.map((g) => g.game)).toContain("Let's Go Pikachu25 spots");
    expect(games.filter((g) => g.lines !== 1 || !g.inside)).toEqual([]);
    expect(await brokenPieces(p, ".lm-locations-version .lm-locations-game", /(?<=\s)/)).toEqual([]);
  });

  it("the Team and Compare pickers never scroll sideways: a long name stays inside its tile", async () => {
    const v = vaultOf(1, 8, (i) => [1021, 995, 992, 740, 1009, 1020, 1023, 987][i]);
    v.entries[0].displayName = "WWWWWWWWWWWW";
    v.entries[3].displayName = "Crabominable";
    const a = await openWith(v, { colorScheme: theme });
    const p = a.page;
    const check = async (what: string) => {
      await p.locator(".lm-modal-picker .lm-picker-item").first().waitFor();
      const found = await p.locator(".lm-modal-picker").evaluate((m) => {
        const sideways = [m, ...m.querySelectorAll(".lm-picker-grid")].filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.className);
        const spilled = [...m.querySelectorAll(".lm-picker-item")].filter((item) => {
          const box = item.getBoundingClientRect();
          const name = item.querySelector(".lm-picker-name")!.getBoundingClientRect();
          return name.left < box.left || name.right > box.right;
        }).map((item) => item.querySelector(".lm-picker-name")!.textContent);
        return { sideways, spilled };
      });
      expect(found, what).toEqual({ sideways: [], spilled: [] });
    };
    await nav(p, "Team Builder").click();
    await p.locator(".lm-team-slot").first().getByRole("button", { name: "+ Add Pokémon" }).click();
    await check("team");
    await p.keyboard.press("Escape");
    await nav(p, "Compare").click();
    await p.locator(".lm-compare-card").first().getByRole("button", { name: "Choose Pokémon" }).click();
    await check("compare");
  });
});

// Headless Chromium hides scrollbars unless asked: here they are drawn, as in the window.
describe("with the page's scrollbars drawn", () => {
  let drawn: AppHarness;
  beforeAll(async () => {
    const served = await serveDir(distDir, { headers: { "content-security-policy": appCsp } });
    const browser = await launchBrowser({ ignoreDefaultArgs: ["--hide-scrollbars"] });
    drawn = { browser, served, async close() { await browser.close(); await served.close(); } };
  });
  afterAll(async () => { await drawn?.close(); });

  it.each(["light", "dark"] as const)("in the %s theme no scrollbar of the sidebar or the detail card is drawn over a dialog's backdrop", async (theme) => {
    const a = await openApp(drawn, {
      viewport: defaultWindow, colorScheme: theme,
      prepare: (page) => page.addInitScript((seed) => {
        localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
        localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ onboardingSeen: true, hoverPreview: false }));
        localStorage.setItem("lumivarrent.vault.v2", seed);
      }, JSON.stringify(vaultOf(1, 12))),
    });
    open.push(a);
    const p = a.page;
    await nav(p, "Vault").click();
    await p.locator(".lm-grid .lm-slot").first().click();
    await p.mouse.move(defaultWindow.width / 2, 5);
    // Where each scroller's scrollbar lies, and a point of its own background at its other side.
    const gutters = await p.locator(".lm-sidebar, .lm-workbench > .lm-detail-card").evaluateAll((els) => els.map((e) => {
      const el = e as HTMLElement;
      const r = el.getBoundingClientRect();
      const border = parseFloat(getComputedStyle(el).borderRightWidth);
      const width = el.offsetWidth - el.clientWidth - border - parseFloat(getComputedStyle(el).borderLeftWidth);
      const x = Math.floor(r.right - border - width / 2);
      return { what: el.className, x, beside: Math.ceil(r.left) + 4, top: Math.ceil(r.top) + 4, bottom: Math.floor(r.bottom) - 4, width };
    }));
    expect(gutters.map((g) => g.width > 0)).toEqual([true, true]);
    const thumbRows = async () => {
      const img = decodePng(await p.screenshot());
      return gutters.map((g) => {
        let differ = 0;
        for (let y = g.top; y < g.bottom; y += 4) {
          const [u, v] = [pixel(img, g.x, y), pixel(img, g.beside, y)];
          if (Math.max(...[0, 1, 2].map((c) => Math.abs(u[c] - v[c]))) > 24) differ++;
        }
        return differ;
      });
    };
    // The scrollbars are there before the dialog opens.
    expect((await thumbRows()).every((n) => n > 0)).toBe(true);
    await p.getByRole("button", { name: "Settings", exact: true }).click();
    await settled(p);
    expect(await thumbRows()).toEqual([0, 0]);
  });
});
