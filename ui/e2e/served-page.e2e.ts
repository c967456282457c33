// The page served without the desktop host (as `make run` does without a display), in plain
// Chromium: Import opens the browser's own file picker and reads the chosen save in the page,
// with the same size limit and messages; exports are the browser's own downloads.
import { copyFileSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, haveFixture, startHarness, type AppHarness } from "./host-stub-app";

const save3ds = "gen7/sun-moon.main";
let h: AppHarness;
let tmp: string;

beforeAll(async () => {
  h = await startHarness();
  tmp = mkdtempSync(join(tmpdir(), "lumi-served-"));
});

afterAll(async () => {
  await h?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

async function servedPage(): Promise<{ page: Page; errors: string[] }> {
  const context = await h.browser.newContext({ viewport: { width: 1200, height: 800 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(h.served.url);
  await page.waitForSelector(".lm-shell");
  return { page, errors };
}

// Clicks Import and answers the browser's picker with `file`.
async function importThrough(page: Page, file: string) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "Import save" }).click()]);
  expect(chooser.isMultiple()).toBe(false);
  await chooser.setFiles(file);
}

describe("the served page", () => {
  it.runIf(haveFixture(save3ds))("imports a real 3DS save named main through the browser's picker", async () => {
    const { page, errors } = await servedPage();
    expect(await page.evaluate(() => "hostBridge" in window)).toBe(false);
    const main = join(tmp, "main");
    copyFileSync(fixture(save3ds), main);
    await importThrough(page, main);
    await expect.poll(() => page.locator(".lm-save-grid .lm-info-value").first().innerText()).toBe("main");
    const card = await page.locator(".lm-save-grid").innerText();
    expect(card).toContain("Pokemon Sun/Moon");
    expect(card).toContain("PPorg");
    await expect.poll(() => page.locator(".lm-slot .lm-slot-name").first().innerText()).toBe("Bulbasaur");
    expect(await page.locator(".lm-error-banner").count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it("refuses a file over the limit unread, and a cancelled picker changes nothing", async () => {
    const { page } = await servedPage();
    const big = join(tmp, "huge.bin");
    writeFileSync(big, "");
    truncateSync(big, 20_000_000);
    await importThrough(page, big);
    await expect.poll(() => page.locator(".lm-error-banner").innerText()).toMatch(/^That file is 19\.1 MB — too large to be a save\./);
    expect(await page.locator(".lm-save-grid .lm-info-value").first().innerText()).toBe("No save loaded");

    // An empty choice is a cancel: the banner of the last attempt goes, nothing else changes.
    await importThrough(page, [] as unknown as string);
    await expect.poll(() => page.locator(".lm-error-banner").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Import save" }).isDisabled()).toBe(false);
  });
});
