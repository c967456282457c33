// A service that takes requests and answers none, and a sign-out with the network cut, in
// Chromium against the local backend, each device a browser profile of its own. What a player
// cares about: every action answers in its own words within its deadline, no question turns up
// after the player moved on, nothing is lost once the service answers again, and signing out
// ends the session on this device whatever the network does.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  account, answer, backendKey, backendUrl, button, dialog, nav, named, openDevice, openSettings, ownIds, password, ready, settingsRow,
  signIn, slow, stall, status, storedDoc, synced, toast, useCloudHarness, withDeadlines, type Account,
} from "./cloud-harness";

useCloudHarness();

const long = 150_000;
const unreachable = "Can't reach the server — will retry";
const tryAgain = "Can't reach the server — check your connection and try again.";

async function deviceOf(who: Account, vault: object, opts: { fakeClock?: boolean } = {}) {
  const d = await openDevice(vault, opts);
  await withDeadlines(d);
  await signIn(d.page, who.email);
  await synced(d.page, who);
  return d;
}

const slot = (p: Page, name: string) => p.locator(".lm-grid .lm-slot", { has: p.locator(".lm-slot-name", { hasText: name }) });
const question = (p: Page) => p.locator(".lm-modal-question");

describe.runIf(ready)("a service that takes requests and answers none", () => {
  it("says it cannot be reached within the deadline, asks the removal's question at once, and once it answers again the change is in the cloud, nothing lost", async () => {
    const x = await account("stall");
    const a = await deviceOf(x, named("sl", 4), { fakeClock: true });
    // The player wants the removal's question.
    await openSettings(a.page);
    await settingsRow(a.page, "Confirm before destructive actions").locator("input").check();
    await button(a.page, "Close settings").click();
    const release = await stall(a.page, ["/rest/v1/**"]);
    // Before any edit: the minute's check of the account gets no answer, and the status says so.
    await a.page.clock.fastForward(60_000);
    await expect.poll(() => status(a.page), slow).toBe(`Sync error: ${unreachable}`);

    // The removal's check of pending trades gets no answer: the question comes, saying so.
    await nav(a.page, "Vault").click();
    await slot(a.page, "SL0").click();
    await button(a.page, "Remove from Vault").click();
    await expect.poll(() => question(a.page).innerText(), slow).toContain("Remove SL0 from the vault? It could not be checked for pending trades.");
    await snap(a.page, "stall-remove");
    await answer(a.page, "Remove SL0 from the vault? It could not be checked for pending trades.");
    await expect.poll(() => toast(a.page).innerText()).toBe("SL0 removed from vault.");
    // The push gets no answer either: within its deadline the status says so, with the count.
    const stalled = `Sync error: ${unreachable} · 1 record not synced yet`;
    await expect.poll(() => status(a.page), slow).toBe(stalled);

    // A removal whose check is still out when the player picks another creature asks nothing;
    // the next one asks about the creature now shown.
    await slot(a.page, "SL1").click();
    await button(a.page, "Remove from Vault").click();
    await slot(a.page, "SL2").click();
    await button(a.page, "Remove from Vault").click();
    await expect.poll(() => question(a.page).innerText(), slow).toContain("Remove SL2 from the vault?");
    await question(a.page).getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => question(a.page).count()).toBe(0);

    await openSettings(a.page);
    const sync = settingsRow(a.page, "Cloud sync");
    await expect.poll(() => sync.locator(".lm-settings-hint").innerText(), slow).toBe(stalled);
    expect(await sync.locator(".lm-sync-badge").innerText()).toBe("Error");
    await snap(a.page, "stall-settings");
    await button(a.page, "Close settings").click();

    // Friends & Trades says the server cannot be reached instead of loading for ever.
    await nav(a.page, "Friends").click();
    const social = a.page.locator(".lm-modal-social");
    await expect.poll(() => social.locator("[role=alert]").innerText(), slow).toBe(unreachable);
    expect(await social.getByText("Loading…").count()).toBe(0);
    await snap(a.page, "stall-social");
    await social.getByRole("button", { name: "Close" }).click();

    // The held answers come late, to no one; then the service answers again.
    await release();
    await synced(a.page, x);
    expect((await storedDoc(a.page)).entries.map((e) => e.id).sort()).toEqual(await ownIds(x));
    const left = (await storedDoc(a.page)).entries.length;
    expect(left).toBe(3);
    expect(await question(a.page).count()).toBe(0);
    expect(await slot(a.page, "SL1").count()).toBe(1);
  }, long);

  it("the sign-in dialog answers within its deadline and signs in once the service answers", async () => {
    const x = await account("stallin");
    const d = await openDevice(named("si", 1));
    await withDeadlines(d);
    const release = await stall(d.page, ["/auth/v1/**", "/rest/v1/**"]);
    await signIn(d.page, x.email);
    await expect.poll(() => dialog(d.page).locator(".lm-auth-error").innerText(), slow).toBe(tryAgain);
    expect(await dialog(d.page).locator(".lm-auth-submit").isEnabled()).toBe(true);
    await snap(d.page, "stall-signin");
    await release();
    await dialog(d.page).locator(".lm-auth-submit").click();
    await synced(d.page, x);
  }, long);
});

// Whether the service still holds the session of this access token (asked without spending its
// refresh token).
async function sessionAlive(accessToken: string): Promise<boolean> {
  const r = await fetch(`${backendUrl}/auth/v1/user`, { headers: { apikey: backendKey, authorization: `Bearer ${accessToken}` } });
  return r.ok;
}

describe.runIf(ready)("a sign-out without the service", () => {
  // The network cut, with the session's access token still good for a logout and with one past
  // its time (the refresh token then stands in for that one request); and a frozen service.
  it.each([
    ["the network cut", "a fresh access token", "cf", "offline", false],
    ["the network cut", "an expired access token", "cx", "offline", true],
    ["the service frozen", "a fresh access token", "cz", "frozen", false],
  ] as const)("with %s and %s, signs out here at once, keeps the unsent change for the next sign-in, and ends the session on the service once it can", async (_n, _t, tag, cut, expired) => {
    const x = await account("cut");
    const a = await deviceOf(x, named(tag, 2));
    const session = await a.page.evaluate(() => JSON.parse(localStorage.getItem("lumivarrent.auth.v1")!) as { access_token: string; refresh_token: string });
    let release = async () => a.context.setOffline(false);
    if (cut === "offline") await a.context.setOffline(true);
    else release = await stall(a.page, ["/rest/v1/**", "/auth/v1/**"], true);
    await nav(a.page, "Vault").click();
    await slot(a.page, `${tag.toUpperCase()}0`).click();
    await button(a.page, "Remove from Vault").click();
    await expect.poll(() => toast(a.page).innerText()).toBe(`${tag.toUpperCase()}0 removed from vault.`);
    await openSettings(a.page);
    await button(a.page, "Sign out").click();
    await answer(a.page, "Some changes have not reached your cloud copy yet. Sign out anyway?");
    await expect.poll(() => toast(a.page).innerText()).toBe("Signed out.");
    await expect.poll(() => settingsRow(a.page, "Not signed in").count()).toBe(1);
    await snap(a.page, "cut-signed-out");
    expect(await a.page.evaluate(() => localStorage.getItem("lumivarrent.auth.v1"))).toBeNull();
    // Signed out here; the service, not told yet, still holds the session.
    expect(await sessionAlive(session.access_token)).toBe(true);

    if (expired) {
      await a.page.evaluate(() => {
        const held = JSON.parse(localStorage.getItem("lumivarrent.signedout.v1")!) as { expiresAt: number }[];
        localStorage.setItem("lumivarrent.signedout.v1", JSON.stringify(held.map((s) => ({ ...s, expiresAt: Math.floor(Date.now() / 1000) - 60 }))));
      });
    }
    await release();
    await expect.poll(() => sessionAlive(session.access_token), slow).toBe(false);
    await expect.poll(() => a.page.evaluate(() => localStorage.getItem("lumivarrent.signedout.v1"))).toBeNull();
    const again = await fetch(`${backendUrl}/auth/v1/token?grant_type=refresh_token`, {
      method: "POST", headers: { apikey: backendKey, "content-type": "application/json" }, body: JSON.stringify({ refresh_token: session.refresh_token }),
    });
    expect(again.status).toBe(400);

    // The change waited on the device and is in the cloud after the next sign-in here. (A frozen
    // service given back its held requests may take the removal's first: sign-out no longer
    // waits for that request's deadline.)
    expect((await storedDoc(a.page)).entries).toHaveLength(1);
    if (cut === "offline") expect(await ownIds(x)).toHaveLength(2);
    await button(a.page, "Close settings").click();
    await signIn(a.page, x.email, password);
    await synced(a.page, x);
    expect(await ownIds(x)).toHaveLength(1);
  }, long);
});

// Pictures of the stalled states, for a person to look at, when asked for.
async function snap(p: Page, name: string) {
  const dir = process.env.LUMI_E2E_SHOTS;
  if (dir) await p.screenshot({ path: `${dir}/${name}.png` });
}
