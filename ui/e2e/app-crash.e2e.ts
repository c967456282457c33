// The error boundary in the built interface: a rendering fault shows the crash screen, whose
// report goes to the clipboard; stored vault damage never reaches it.
import { describe, expect, it } from "vitest";
import { emitDrag } from "./host-stub.js";
import { fileHarness, fixture, haveFixture, openApp } from "./host-stub-app";

const gen1 = "gen1/red.sav";
const harness = fileHarness();

describe("crash screen", () => {
  it.skipIf(!haveFixture(gen1))("copies the crash report to the clipboard and recovers to an empty save view", async () => {
    const a = await openApp(harness(), { files: { "/red.sav": { file: fixture(gen1) } } });
    await a.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness().served.url });
    // The test page makes number formatting throw: the 32 KB file size is formatted on render.
    await a.page.evaluate(() => { (window as unknown as { __lumiCrash: boolean }).__lumiCrash = true; });
    await emitDrag(a.page, "drag-drop", { paths: ["/red.sav"], position: { x: 1, y: 1 } });
    const screen = a.page.getByRole("alert").filter({ hasText: "Something went wrong" });
    await screen.waitFor();
    expect(await a.page.locator(".lm-error-details").innerText()).toBe("Simulated rendering fault");

    await a.page.getByRole("button", { name: "Copy details" }).click();
    const report = await a.page.evaluate(() => navigator.clipboard.readText());
    const lines = report.split("\n");
    expect(lines.slice(0, 3)).toEqual(["Lumivarrent crash report", "Error: Simulated rendering fault", "Stack:"]);
    expect(lines[3]).toContain("Simulated rendering fault");
    const tail = lines.slice(lines.indexOf("Component stack:"));
    expect(lines[lines.indexOf("Component stack:") - 1]).toBe("");
    expect(tail.length).toBeGreaterThan(1);
    expect(tail.join("\n")).toMatch(/in (Sidebar|App)/);

    await a.page.evaluate(() => { (window as unknown as { __lumiCrash: boolean }).__lumiCrash = false; });
    await a.page.getByRole("button", { name: "Try to recover" }).click();
    await a.page.waitForSelector(".lm-shell");
    expect(await a.page.locator(".lm-save-grid .lm-info-value").first().innerText()).toBe("No save loaded");
    await a.context.close();
  });

  it.each([
    ["a null entry", [null]],
    ["moves that are not a list and a species that is not a number", [{ id: "x", boxId: "b1", speciesId: "25", moves: "Tackle", addedAt: 1 }]],
  ])("a vault with %s renders without the crash screen", async (_label, entries) => {
    const a = await openApp(harness());
    await a.page.evaluate((e) => {
      localStorage.setItem("lumivarrent.vault.v2", JSON.stringify({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries: e }));
    }, entries);
    await a.page.reload();
    await a.page.waitForSelector(".lm-shell");
    await a.page.locator(".lm-nav-item", { hasText: "Vault" }).click();
    await a.page.waitForSelector(".lm-workbench");
    expect(await a.page.locator(".lm-error-screen").count()).toBe(0);
    expect(a.errors).toEqual([]);
    await a.context.close();
  });
});
