// The account and the vault's cloud copy as a player meets them, in Chromium against the local
// backend (started and stopped here, on the page built for it by the tier): sign-up, sign-in,
// the merge, two devices, pushes, the backend going away and coming back, and sign-out.
import { afterAll, describe, expect, it } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import { createClient } from "@supabase/supabase-js";
import { setCloudClientForTests } from "../src/cloud/client";
import { accountTexts, searchProfiles, setUsername } from "../src/cloud/account";
import {
  backendUrl, backendKey, ready, startBackend, stopBackend, password, newEmail, auth, newAccount, cloudRows,
  cloudEntryIds, vaultOf, openDevice, nav, dialog, toast, button, settingsRow, storedDoc, slow, signIn,
  openSettings, answer, useCloudHarness, id,
} from "./cloud-harness";

useCloudHarness();

describe.runIf(ready)("the account and the vault's cloud copy", () => {
  it("sign-up with confirmation off: a 7-character password cannot be sent; the new account is signed in", async () => {
    const { page } = await openDevice();
    const sent: string[] = [];
    page.on("request", (r) => { if (r.url().includes("/auth/v1/signup")) sent.push(r.url()); });
    await nav(page, "Sign in").click();
    await expect.poll(() => dialog(page).locator("h2").innerText()).toBe("Sign in");
    await button(page, "Don't have an account? Create one").click();
    await expect.poll(() => dialog(page).locator("h2").innerText()).toBe("Create account");
    const email = newEmail("signup");
    await dialog(page).getByLabel("Email").fill(email);
    await dialog(page).getByLabel("Password").fill("1234567");
    await dialog(page).locator(".lm-auth-submit").click();
    expect(await dialog(page).getByLabel("Password").evaluate((el) => (el as HTMLInputElement).validity.tooShort)).toBe(true);
    expect(sent).toEqual([]);
    expect(await dialog(page).locator("h2").innerText()).toBe("Create account");

    await dialog(page).getByLabel("Password").fill(password);
    await dialog(page).locator(".lm-auth-submit").click();
    // Confirmation is off: the session opened at once, so the dialog closes as after a sign-in.
    await expect.poll(() => toast(page).innerText()).toBe("Signed in. Syncing your vault…");
    expect(await dialog(page).count()).toBe(0);
    expect(sent.length).toBe(1);
    // The vault's first box reached the cloud.
    await expect.poll(() => nav(page, "Account").count()).toBe(1);
    await expect.poll(async () => (await cloudRows(email)).boxes.length, slow).toBe(1);
  });

  it("the sign-in dialog opens on its Email field, and an error belongs to the last submit, also one the browser refuses", async () => {
    const { page } = await openDevice();
    await nav(page, "Sign in").click();
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe("email");
    // An address the browser lets through and the service refuses.
    await page.keyboard.type("trainer@home");
    await dialog(page).getByLabel("Password").fill(password);
    await dialog(page).locator(".lm-auth-submit").click();
    await expect.poll(() => dialog(page).locator(".lm-auth-error").innerText()).toBe("Invalid login credentials");
    await dialog(page).getByLabel("Email").fill(newEmail("fixed"));
    await dialog(page).getByLabel("Password").fill("short");
    await dialog(page).locator(".lm-auth-submit").click();
    expect(await dialog(page).getByLabel("Password").evaluate((el) => (el as HTMLInputElement).validity.tooShort)).toBe(true);
    expect(await dialog(page).locator(".lm-auth-error").count()).toBe(0);
    // Opened again from Settings, whose closing hands the focus back: still on Email.
    await dialog(page).locator(".lm-modal-close").click();
    await nav(page, "Settings").click();
    await button(page, "Sign in / up").click();
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe("email");
  });

  it("sign-up with confirmation on asks for the mail first; a wrong password shows the service's text", async () => {
    await stopBackend();
    await startBackend(true);
    try {
      const { page } = await openDevice();
      await nav(page, "Sign in").click();
      await button(page, "Don't have an account? Create one").click();
      const email = newEmail("confirm");
      await dialog(page).getByLabel("Email").fill(email);
      await dialog(page).getByLabel("Password").fill(password);
      await dialog(page).locator(".lm-auth-submit").click();
      await expect.poll(() => dialog(page).locator(".lm-auth-info").innerText()).toBe(
        "Account created! Check your email if confirmation is required, then sign in.",
      );
      expect(await dialog(page).locator("h2").innerText()).toBe("Sign in");
      await dialog(page).locator(".lm-auth-submit").click();
      await expect.poll(() => dialog(page).locator(".lm-auth-error").innerText()).toBe("Email not confirmed");
      expect(await nav(page, "Sign in").count()).toBe(1);

      await dialog(page).getByLabel("Password").fill("not the password");
      await dialog(page).locator(".lm-auth-submit").click();
      await expect.poll(() => dialog(page).locator(".lm-auth-error").innerText()).toBe("Invalid login credentials");
      // The typed texts stay; "forgot" keeps the address, drops the error and asks no password.
      expect(await dialog(page).getByLabel("Password").inputValue()).toBe("not the password");
      await button(page, "Forgot password?").click();
      expect(await dialog(page).locator(".lm-auth-error").count()).toBe(0);
      expect(await dialog(page).getByLabel("Email").inputValue()).toBe(email);
      expect(await dialog(page).getByLabel("Password").count()).toBe(0);
      // The link went with the form it changed: the address has the focus and Enter sends it.
      expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe("email");
      await page.keyboard.press("Enter");
      await expect.poll(() => dialog(page).locator(".lm-auth-info").innerText()).toBe("Password reset link sent — check your email.");
      await button(page, "Back to sign in").click();
      expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe("email");
    } finally {
      await stopBackend();
      await startBackend(false);
    }
  });

  it("sign-in merges the vault: its texts, the Synced badge, and two devices ending with the union", async () => {
    const email = await newAccount("merge");
    const a = await openDevice(vaultOf("a", 2));
    await signIn(a.page, email);
    await expect.poll(() => toast(a.page).innerText()).toBe("Signed in. Syncing your vault…");
    expect(await dialog(a.page).count()).toBe(0);
    await expect.poll(() => cloudEntryIds(email), slow).toEqual([id("a-e0"), id("a-e1")]);
    await openSettings(a.page);
    expect(await settingsRow(a.page, "Signed in").locator(".lm-settings-hint").innerText()).toBe(email);
    await expect.poll(() => settingsRow(a.page, "Cloud sync").locator(".lm-sync-badge").innerText()).toBe("Synced");
    expect(await settingsRow(a.page, "Cloud sync").locator(".lm-settings-hint").innerText()).toBe(
      "Vault is synced to your account. Sign in on another device to access it there.",
    );
    expect(await settingsRow(a.page, "Sign out").locator(".lm-settings-hint").innerText()).toBe("Local vault stays on this device after sign-out.");

    const b = await openDevice(vaultOf("b", 1));
    await signIn(b.page, email);
    await expect.poll(() => cloudEntryIds(email), slow).toEqual([id("a-e0"), id("a-e1"), id("b-e0")]);
    // The second device shows the union at once, in the one order (added at the same time as
    // b-e0, a-e0 comes first by id); the first gets it at its next start.
    await expect.poll(async () => (await storedDoc(b.page)).entries.map((e) => e.id)).toEqual([id("a-e0"), id("b-e0"), id("a-e1")]);
    await nav(b.page, "Vault").click();
    await expect.poll(() => b.page.locator(".lm-vault-box-tab").count()).toBe(2);
    await a.page.reload();
    await expect.poll(async () => (await storedDoc(a.page)).entries.map((e) => e.id).sort()).toEqual([id("a-e0"), id("a-e1"), id("b-e0")]);
  });

  it("three changes 300 ms apart make one push; a rename, a move and a box deletion reach the rows", async () => {
    const email = await newAccount("push");
    const { page } = await openDevice(vaultOf("p", 5));
    await signIn(page, email);
    await expect.poll(async () => (await cloudEntryIds(email)).length, slow).toBe(5);
    await expect.poll(() => nav(page, "Account").locator(".lm-nav-sync").count()).toBe(0);
    // Three removals 300 ms apart (each removes the entry shown, the newest), timed in the page.
    await nav(page, "Vault").click();
    await page.locator(".lm-grid .lm-slot", { has: page.locator(".lm-slot-name") }).first().click();
    const times = await page.evaluate(async () => {
      const writes: number[] = [];
      const send = window.fetch;
      window.fetch = (input, init) => {
        if (String(input instanceof Request ? input.url : input).includes("/rest/v1/vault_") && (init?.method ?? "GET") !== "GET") writes.push(performance.now());
        return send(input, init);
      };
      const clicks: number[] = [];
      // The control says "Checking…" while the removal's check of pending trades runs.
      const remove = async () => {
        for (;;) {
          const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Remove from Vault");
          if (b) return b;
          await new Promise((r) => setTimeout(r, 10));
        }
      };
      for (let i = 0; i < 3; i++) {
        if (i) await new Promise((r) => setTimeout(r, 300));
        (await remove()).click();
        clicks.push(performance.now());
      }
      await new Promise((r) => setTimeout(r, 2500));
      window.fetch = send;
      return { clicks, writes };
    });
    expect(times.writes.length).toBe(3);
    expect(Math.min(...times.writes) - times.clicks[2]).toBeGreaterThanOrEqual(790);
    await expect.poll(async () => (await cloudEntryIds(email)).length, slow).toBe(2);

    await button(page, "+ New Box").click();
    await answer(page, "New box name:", "One");
    await button(page, "+ New Box").click();
    await answer(page, "New box name:", "Three");
    // Rename the shown box, move an entry into it, then delete another box.
    const doc = await storedDoc(page);
    const three = doc.boxes.find((b) => b.name === "Three")!;
    const one = doc.boxes.find((b) => b.name === "One")!;
    await page.locator(".lm-vault-box-tab", { hasText: "Three" }).click();
    await button(page, "Rename").click();
    await answer(page, "Rename box:", "Keepers");
    await page.locator(".lm-vault-box-tab").first().click();
    await page.locator(".lm-grid .lm-slot").first().dragTo(page.locator(".lm-vault-box-tab", { hasText: "Keepers" }));
    await expect.poll(() => toast(page).innerText()).toBe("Moved to Keepers.");
    await page.locator(".lm-vault-box-tab", { hasText: "One" }).click();
    await button(page, "Delete").click();
    await answer(page, "One");
    await expect.poll(async () => {
      const rows = await cloudRows(email);
      return [rows.boxes.find((b) => b.id === three.id)?.name, rows.boxes.some((b) => b.id === one.id), rows.entries.filter((e) => e.box_id === three.id).length];
    }, slow).toEqual(["Keepers", false, 1]);
  });

  it("the backend going away shows Error; when it is back the change goes through", async () => {
    const email = await newAccount("outage");
    const { page } = await openDevice(vaultOf("o", 1));
    await signIn(page, email);
    await expect.poll(() => cloudEntryIds(email), slow).toEqual([id("o-e0")]);
    await openSettings(page);
    await expect.poll(() => settingsRow(page, "Cloud sync").locator(".lm-sync-badge").innerText()).toBe("Synced");
    await button(page, "Close settings").click();
    await stopBackend();
    try {
      await nav(page, "Vault").click();
      await button(page, "+ New Box").click();
      await answer(page, "New box name:", "Offline");
      await expect.poll(() => nav(page, "Account").locator(".lm-nav-sync-error").count(), slow).toBe(1);
      await openSettings(page);
      expect(await settingsRow(page, "Cloud sync").locator(".lm-sync-badge").innerText()).toBe("Error");
      expect(await settingsRow(page, "Cloud sync").locator(".lm-settings-hint").innerText()).toMatch(/^Sync error: ./);
    } finally {
      await startBackend(false);
    }
    await expect.poll(() => settingsRow(page, "Cloud sync").locator(".lm-sync-badge").innerText(), { timeout: 45_000 }).toBe("Synced");
    expect((await cloudRows(email)).boxes.map((b) => b.name).sort()).toEqual(["Inbox", "Offline"]);
  });

  it("sign-out sends the pending change first, says so, and Settings turns to Not signed in", async () => {
    const email = await newAccount("signout");
    const { page } = await openDevice(vaultOf("s", 1));
    await signIn(page, email);
    await expect.poll(() => cloudEntryIds(email), slow).toEqual([id("s-e0")]);
    await nav(page, "Vault").click();
    await button(page, "+ New Box").click();
    await answer(page, "New box name:", "Last minute");
    await openSettings(page);
    await button(page, "Sign out").click();
    await expect.poll(() => toast(page).innerText()).toBe("Signed out.");
    await expect.poll(() => settingsRow(page, "Not signed in").count()).toBe(1);
    expect((await cloudRows(email)).boxes.map((b) => b.name).sort()).toEqual(["Inbox", "Last minute"]);
    // The device keeps its vault.
    expect((await storedDoc(page)).boxes.map((b) => b.name)).toEqual(["Inbox", "Last minute"]);
    expect(await nav(page, "Sign in").count()).toBe(1);
  });
});

// The account operations of the interface against the same backend, from Node.
describe.runIf(ready)("usernames and the player search on the local backend", () => {
  class NoWebSocket {}
  const node = (): SupabaseClient =>
    createClient(backendUrl, backendKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: NoWebSocket as never },
    });
  afterAll(() => setCloudClientForTests(undefined));

  it("refuses bad names, takes a free one, words a taken one, and finds names by literal prefix", async () => {
    const stamp = `${Date.now() % 1e8}`;
    const other = node();
    await other.auth.signUp({ email: newEmail("other"), password });
    setCloudClientForTests(other);
    expect(await setUsername(`x_${stamp}`)).toEqual({ ok: true, username: `x_${stamp}` });
    const me = node();
    await me.auth.signUp({ email: newEmail("me"), password });
    setCloudClientForTests(me);
    for (const bad of ["ab", "has-hyphen", "x".repeat(21)]) expect(await setUsername(bad)).toEqual({ ok: false, error: accountTexts.badUsername });
    expect(await setUsername(`X_${stamp}`)).toEqual({ ok: false, error: accountTexts.usernameTaken });
    expect(await setUsername(`  xa${stamp} `)).toEqual({ ok: true, username: `xa${stamp}` });

    // "_" matches only itself; "*" and "%" match nothing; the searching user is left out.
    expect((await searchProfiles(`x_${stamp}`)).map((p) => p.username)).toEqual([`x_${stamp}`]);
    expect((await searchProfiles(`xa${stamp}`))).toEqual([]);
    expect(await searchProfiles("x*")).toEqual([]);
    expect(await searchProfiles("x%")).toEqual([]);
    setCloudClientForTests(other);
    expect((await searchProfiles(`XA${stamp}`)).map((p) => p.username)).toEqual([`xa${stamp}`]);
  });
});
