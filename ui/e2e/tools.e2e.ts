// Team Builder, Compare and the Mystery Gift in the built interface: a team from a real save's
// creatures sent to the vault, opponents and counter picks, a comparison, and a claimed gift
// whose level and cooldown hold across views and a reload.
import { describe, expect, it } from "vitest";
import { fileHarness, fixture, haveFixture, openApp, trackPages, type AppPage } from "./host-stub-app";

const harness = fileHarness();
const open = trackPages();

const nav = (a: AppPage, label: string) => a.page.locator(".lm-nav-item", { has: a.page.locator(`.lm-nav-label:text-is("${label}")`) });
const topCount = (a: AppPage) => a.page.locator(".lm-box-count").innerText();

describe("team builder and compare", () => {
  const save = "gen4/diamond.sav";

  it("builds a team from a real save's party, plans against opponents and compares two", async () => {
    if (!haveFixture(save)) return console.warn(`skipping: ${fixture(save)} is absent`);
    const path = "/saves/diamond.sav";
    const a = await openApp(harness(), { files: { [path]: { file: fixture(save) } }, dialog: [path] });
    open.push(a);
    const p = a.page;
    await p.getByRole("button", { name: "Import save" }).click();
    await p.waitForSelector(".lm-slot .lm-slot-name");
    await p.getByRole("tab", { name: "Party" }).click();
    await p.getByRole("button", { name: "Select", exact: true }).click();
    await p.getByRole("button", { name: "Select all visible" }).click();
    await p.getByRole("button", { name: "Add to Vault" }).click();
    await expect.poll(() => p.locator(".lm-toast").innerText()).toBe("Added 6 Pokémon to vault.");

    await nav(a, "Team Builder").click();
    expect(await topCount(a)).toBe("0 / 6 chosen");
    for (const [slot, name] of [[0, "ZAPRONG"], [1, "HOTWEILLER"]] as const) {
      await p.locator(".lm-team-slot").nth(slot).getByRole("button", { name: "+ Add Pokémon" }).click();
      await p.locator(".lm-modal-picker .lm-picker-item", { hasText: name }).click();
    }
    expect(await topCount(a)).toBe("2 / 6 chosen");
    expect(await nav(a, "Team Builder").locator(".lm-nav-count").innerText()).toBe("2 / 6");
    expect(await p.locator(".lm-team-slot-name").allInnerTexts()).toEqual(["ZAPRONG", "HOTWEILLER"]);
    // Electivire (Electric) and Houndoom (Dark/Fire) are both weak to Ground.
    expect(await p.locator(".lm-coverage-row").count()).toBe(18);
    const ground = p.locator(".lm-coverage-row[data-type='Ground']");
    expect(await ground.getAttribute("class")).toContain("lm-coverage-row-weak");
    expect(await ground.locator(".lm-coverage-weak").innerText()).toBe("×2 weak: 2");

    // Escape in the picker's search field closes the picker, and only it.
    await p.getByRole("button", { name: "+ Add opponent" }).click();
    await p.getByPlaceholder("Search by name or dex # (min 2 chars)").fill("pika");
    await p.keyboard.press("Escape");
    await expect.poll(() => p.locator(".lm-modal-picker").count()).toBe(0);
    expect(await topCount(a)).toBe("2 / 6 chosen");
    for (const query of ["25", "gyara"]) {
      await p.getByRole("button", { name: "+ Add opponent" }).click();
      const input = p.getByPlaceholder("Search by name or dex # (min 2 chars)");
      await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
      await input.fill(query);
      await p.locator(".lm-modal-picker .lm-picker-item").first().click();
    }
    expect(await p.locator(".lm-opponent-chip strong").allInnerTexts()).toEqual(["Pikachu", "Gyarados"]);
    expect(await p.locator(".lm-recommend-vault .lm-recommend-name").count()).toBeGreaterThan(0);
    expect(await p.locator(".lm-recommend-wishlist .lm-recommend-card").count()).toBe(5);
    await p.getByRole("button", { name: "Clear all" }).click();
    expect(await p.locator(".lm-opponent-chip").count()).toBe(0);

    await nav(a, "Compare").click();
    for (const [side, name] of [[0, "ZAPRONG"], [1, "HOTWEILLER"]] as const) {
      await p.locator(".lm-compare-card").nth(side).getByRole("button", { name: "Choose Pokémon" }).click();
      await p.locator(".lm-modal-picker .lm-picker-item", { hasText: name }).click();
    }
    expect(await topCount(a)).toBe("2 / 2 picked");
    const verdict = await p.locator(".lm-compare-verdict .lm-info-row").allInnerTexts();
    expect(verdict[0]).toMatch(/^Stat total\s*\d+ vs \d+ → (ZAPRONG|HOTWEILLER|tie)$/);
    expect(verdict[1]).toMatch(/^Level\s*100 vs 100 → tie$/);
    expect(verdict.at(-1)).toMatch(/^Overall recommendation\s*/);
    // The picks survive a trip to another view.
    await nav(a, "Team Builder").click();
    expect(await p.locator(".lm-team-slot-name").allInnerTexts()).toEqual(["ZAPRONG", "HOTWEILLER"]);
  });
});

describe("Mystery Gift", () => {
  it("claims a gift at its rolled level, and the cooldown holds after a reload", async () => {
    const a = await openApp(harness());
    open.push(a);
    const p = a.page;
    expect(await nav(a, "Mystery Gift").locator(".lm-nav-badge-ready").innerText()).toBe("Ready!");
    await nav(a, "Mystery Gift").click();
    const dialog = p.locator(".lm-modal-gift");
    expect(await dialog.locator("h2").innerText()).toBe("A wild gift appeared!");
    const [, level, dex] = /^Lv (\d+) · #(\d{4})$/.exec(await dialog.locator(".lm-gift-meta").innerText())!;
    const name = await dialog.locator(".lm-gift-name").innerText();
    await dialog.getByRole("button", { name: "Claim gift" }).click();
    await expect.poll(() => p.locator(".lm-toast").innerText()).toMatch(new RegExp(`^(★ Shiny )?${name} added to your Gifts box!$`));
    expect(await nav(a, "Mystery Gift").locator(".lm-nav-count").innerText()).toBe("30d 0h");

    await nav(a, "Vault").click();
    await p.locator(".lm-vault-box-tab", { hasText: "Gifts" }).click();
    expect(await p.locator(".lm-slot .lm-slot-name").allInnerTexts()).toEqual([name]);
    expect(await p.locator(".lm-slot .lm-slot-level").innerText()).toBe(`Lv. ${level}`);
    expect(await p.locator(".lm-detail-note").innerText()).toBe(`#${Number(dex)} | Lv. ${level} | Entry 1`);

    await nav(a, "Mystery Gift").click();
    expect(await dialog.locator("h2").innerText()).toBe("Already claimed");
    expect(await dialog.locator(".lm-gift-countdown").innerText()).toMatch(/^(30d 0h|29d 23h)$/);
    // A press in the dialog let go over the backdrop (a drag past its edge) keeps it open; a
    // click on the backdrop closes it.
    const inside = (await dialog.locator(".lm-gift-countdown").boundingBox())!;
    await p.mouse.move(inside.x + 4, inside.y + 4);
    await p.mouse.down();
    await p.mouse.move(5, 5, { steps: 5 });
    await p.mouse.up();
    expect(await dialog.count()).toBe(1);
    await p.locator(".lm-modal-backdrop").click({ position: { x: 5, y: 5 } });
    await expect.poll(() => dialog.count()).toBe(0);

    await p.reload();
    await p.waitForSelector(".lm-shell");
    expect(await nav(a, "Mystery Gift").locator(".lm-nav-count").innerText()).toBe("29d 23h");
    await nav(a, "Mystery Gift").click();
    expect(await dialog.locator("h2").innerText()).toBe("Already claimed");
    await p.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
  });
});
