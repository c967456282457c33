// The Pokédex in the built interface: variants, generations, layouts and Living Dex paging, a
// species' catch locations from the lazily loaded encounter data, the planner, and the detail
// panel's "Where to train" before and after that data is in.
import { describe, expect, it } from "vitest";
import { fileHarness, fixture, haveFixture, openApp, trackPages, type AppPage } from "./host-stub-app";

const harness = fileHarness();
const open = trackPages();

const firered = "gen3/firered-green.sav";

async function app(config: Parameters<typeof openApp>[1] = {}): Promise<AppPage> {
  const a = await openApp(harness(), config);
  open.push(a);
  return a;
}

const nav = (a: AppPage, label: string) => a.page.locator(".lm-nav-item", { hasText: label }).click();
const tab = (a: AppPage, label: string) => a.page.getByRole("tab", { name: new RegExp(`^${label}`) });
const tiles = (a: AppPage) => a.page.locator(".lm-pokedex-grid .lm-dex-tile");

// The encounter module takes a while on a busy machine: wait for it longer than the default.
const poll = <T>(fn: () => T | Promise<T>) => expect.poll(fn, { timeout: 20_000 });

// Scrolls the compact grid to its end and answers once it has drawn the tile `want`.
async function scrollToEnd(a: AppPage, want: string) {
  await a.page.locator(".lm-pokedex-grid").evaluate((g) => { g.scrollTop = g.scrollHeight; });
  await poll(() => tiles(a).last().locator(".lm-dex-tile-num").innerText()).toBe(want);
}

describe("Pokédex view", () => {
  it("switches variant, generation and layout, and pages the Living Dex with [ and ]", async () => {
    const a = await app();
    const encounterRequests: string[] = [];
    a.page.on("request", (r) => { if (r.url().includes("/assets/encounters-")) encounterRequests.push(r.url()); });
    // Not part of start-up (the resource list is still short here: no sprites yet).
    expect(await a.page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name).filter((n) => n.includes("/assets/")).length)).toBeGreaterThan(0);
    expect(await a.page.evaluate(() => performance.getEntriesByType("resource").some((e) => e.name.includes("encounters-")))).toBe(false);
    await nav(a, "Pokédex");
    await poll(() => encounterRequests.length).toBe(1);
    expect(await a.page.locator(".lm-topbar .lm-box-count").innerText()).toBe("0 / 1025 caught");
    expect(await tab(a, "All").innerText()).toContain("0 / 1025 · 0%");
    // The compact grid draws the rows in view; the last species is a scroll away.
    expect(await tiles(a).first().locator(".lm-dex-tile-num").innerText()).toBe("#001");
    await scrollToEnd(a, "#1025");

    await tab(a, "Male").click();
    expect(await tab(a, "Male").getAttribute("aria-selected")).toBe("true");
    const maleTotal = Number((await a.page.locator(".lm-topbar .lm-box-count").innerText()).split(" / ")[1].split(" ")[0]);
    expect(maleTotal).toBeLessThan(1025);

    await a.page.getByRole("button", { name: /^Gen 1/ }).click();
    await poll(() => a.page.locator(".lm-gen-chip-active").innerText()).toContain("#1–151");
    await a.page.getByRole("button", { name: "Living Dex" }).click();
    await poll(() => a.page.locator(".lm-pokedex-livingnav").innerText()).toContain("Box 1");
    await poll(() => a.page.locator(".lm-pokedex-livingnav").innerText()).toContain("of 6");
    // Male tiles of the first page: 30 less the genderless and female-only species.
    await poll(() => tiles(a).count()).toBeLessThan(30);
    await tab(a, "All").click();
    await poll(() => tiles(a).count()).toBe(30);

    for (let i = 0; i < 5; i++) await a.page.keyboard.press("]");
    await poll(() => a.page.locator(".lm-pokedex-livingnav .lm-box-title").innerText()).toBe("Box 6");
    await poll(() => tiles(a).count()).toBe(1); // 151 = 5 × 30 + 1
    await a.page.keyboard.press("]");
    await poll(() => a.page.locator(".lm-pokedex-livingnav .lm-box-title").innerText()).toBe("Box 1");
    await a.page.keyboard.press("[");
    await poll(() => a.page.locator(".lm-pokedex-livingnav .lm-box-title").innerText()).toBe("Box 6");
    // Gen 2 has four pages: page 6 is past its end and starts over.
    await a.page.getByRole("button", { name: /^Gen 2/ }).click();
    await poll(() => a.page.locator(".lm-pokedex-livingnav").innerText()).toMatch(/Box 1\s+of 4/);

    await a.page.getByRole("button", { name: "Compact" }).click();
    await scrollToEnd(a, "#251");
    expect(await a.page.locator(".lm-dex-tile-num", { hasText: "#152" }).count()).toBe(0);
  });

  it("opens a species with its catch locations and the vault entries holding it", async () => {
    if (!haveFixture(firered)) return console.warn(`skipping: ${fixture(firered)} is absent`);
    const a = await app({ files: { "/saves/firered.sav": { file: fixture(firered) } }, dialog: ["/saves/firered.sav"] });
    await a.page.getByRole("button", { name: "Import save" }).click();
    await a.page.waitForSelector(".lm-slot .lm-slot-name");
    const name = await a.page.locator(".lm-detail-card h2").innerText();
    await a.page.getByRole("button", { name: "Send to Vault" }).click();
    await nav(a, "Pokédex");
    expect(await a.page.locator(".lm-nav-item", { hasText: "Pokédex" }).innerText()).toContain("1 / 1025");
    await a.page.locator(".lm-dex-tile-caught").first().click();
    const detail = a.page.locator(".lm-detail-card-dex");
    expect(await detail.locator(".lm-detail-slot-tag").innerText()).toBe("Caught");
    await poll(() => detail.locator(".lm-locations-version").count()).toBeGreaterThan(0);
    expect(await detail.textContent()).toContain(`Vault Entries (1)`);
    expect(await detail.textContent()).toContain(name);

    // Bulbasaur: a gift in Pallet Town, "Gen 1" first.
    await tiles(a).first().click();
    await poll(() => detail.locator("h2").innerText()).toBe("???");
    await poll(() => detail.locator(".lm-locations-gen-label").first().textContent()).toBe("Gen 1");
    const red = detail.locator(".lm-locations-version", { hasText: "Red" }).first();
    expect(await red.locator("summary").innerText()).toContain("1 spot");
    await red.locator("summary").click();
    await poll(() => red.locator(".lm-locations-list").innerText()).toContain("Pallet Town");
    await poll(() => red.locator(".lm-locations-list").innerText()).toContain("Gift · Lv 5");

    // The planner lists the missing ones; a card opens its species.
    await a.page.getByRole("button", { name: "Plan completion" }).click();
    const planner = a.page.getByRole("dialog", { name: "Completion Planner" });
    expect(await planner.textContent()).toContain("National Dex");
    expect(await planner.textContent()).toContain("1 / 1025");
    await planner.locator(".lm-planner-card").first().click();
    await poll(() => planner.count()).toBe(0);
    await poll(() => detail.locator(".lm-detail-note").innerText()).toMatch(/^#\d{3,4}$/);
  });

  it("says so when the location data cannot be loaded", async () => {
    const a = await app();
    await a.context.route(/\/assets\/encounters-/, (r) => r.fulfill({ status: 404, body: "" }));
    const logged: string[] = [];
    a.page.on("console", (m) => { if (m.type() === "error") logged.push(m.text()); });
    await nav(a, "Pokédex");
    await tiles(a).first().click();
    await poll(() => a.page.locator(".lm-detail-card-dex").innerText()).toContain("Location data could not be loaded.");
    expect(logged.some((t) => t.startsWith("Failed to load location data:"))).toBe(true);
    await a.page.getByRole("button", { name: "Plan completion" }).click();
    await poll(() => a.page.getByRole("dialog", { name: "Completion Planner" }).innerText()).toContain("Location data could not be loaded.");
    await a.page.keyboard.press("Escape");
    await poll(() => a.page.getByRole("dialog", { name: "Completion Planner" }).count()).toBe(0);
  });
});

describe("Where to train", () => {
  it("asks to open the Pokédex first, then lists grind spots of the creature's game", async () => {
    if (!haveFixture(firered)) return console.warn(`skipping: ${fixture(firered)} is absent`);
    const a = await app({ files: { "/saves/firered.sav": { file: fixture(firered) } }, dialog: ["/saves/firered.sav"] });
    await a.page.getByRole("button", { name: "Import save" }).click();
    await a.page.waitForSelector(".lm-slot .lm-slot-name");
    await a.page.getByRole("button", { name: "Send to Vault" }).click();
    await nav(a, "Vault");
    const card = a.page.locator(".lm-detail-card .lm-info-card", { hasText: "Where to train" });
    expect(await card.innerText()).toContain("Open the Pokédex tab once to load location data, then come back.");

    await nav(a, "Pokédex");
    await tiles(a).first().click();
    await poll(() => a.page.locator(".lm-detail-card-dex .lm-locations-version").count()).toBeGreaterThan(0);
    await nav(a, "Vault");
    await poll(() => card.innerText()).toContain("Best wild grind spots in FireRed to reach your target level.");
    await poll(() => card.locator(".lm-grind-list li").count()).toBe(8);
    expect(await card.locator(".lm-grind-list li").first().innerText()).toMatch(/Lv \d+(-\d+)? · \d+ encounters?$/);

    const field = card.getByRole("spinbutton", { name: "Target level" });
    // The card redraws after the input event: wait for it, not for the fill.
    await field.fill("1");
    await poll(() => card.innerText()).toContain("Already at or above target level. Set a higher target to see grind spots.");
    // The field stays the same element across the card's two forms: typing goes on into it.
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    await a.page.keyboard.type("5");
    await poll(() => card.locator(".lm-grind-list li").count()).toBe(8);
    expect(await field.inputValue()).toBe("15");
    await field.fill("100");
    await poll(() => card.locator(".lm-grind-list li").count()).toBe(8);
  });
});
