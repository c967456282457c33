// Friends and trades between two players, each in a browser profile of their own, on the local
// backend: usernames, the search and a request, its acceptance, an offer made from the vault's
// "Trade…", the swap seen by both devices and the cloud, and the offers that end otherwise.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  backendKey, backendUrl, button, newAccount, nav, openDevice, password, ready, signIn, slow, storedDoc,
  toast, useCloudHarness, vaultOf, auth, id,
} from "./cloud-harness";

useCloudHarness();

const social = (p: Page) => p.locator(".lm-modal-social");
const proposal = (p: Page) => p.locator(".lm-modal-trade");
const section = (p: Page, heading: string) => social(p).locator(".lm-social-section", { has: p.locator("h3", { hasText: heading }) });
const tab = (p: Page, name: string) => social(p).getByRole("tab", { name: new RegExp(`^${name}`) });
const stamp = () => `${Date.now() % 1e7}${Math.floor(Math.random() * 90 + 10)}`;

// The ids of the entries the cloud holds for that user (friends may read more than their own).
async function ownEntryIds(email: string): Promise<string[]> {
  const { access_token, user } = await auth("token?grant_type=password", { email, password });
  const r = await fetch(`${backendUrl}/rest/v1/vault_entries?select=id&user_id=eq.${user!.id}&order=id`, {
    headers: { apikey: backendKey, authorization: `Bearer ${access_token}` },
  });
  return ((await r.json()) as { id: string }[]).map((e) => e.id);
}

const entryId = (tag: string, i: number) => id(`${tag}-e${i}`);

// A vault whose creatures are told apart by name (the tag in capitals and the index, or `names`).
function namedVault(tag: string, count: number, names?: string[]) {
  const v = vaultOf(tag, names?.length ?? count);
  for (const [i, e] of v.entries.entries()) e.displayName = names?.[i] ?? e.nickname;
  return v;
}

async function openFriends(p: Page) {
  await nav(p, "Friends").click();
  await social(p).waitFor();
  await expect.poll(() => social(p).locator(".lm-social-body").innerText()).not.toBe("Loading…");
}
async function closeFriends(p: Page) {
  await social(p).getByRole("button", { name: "Close" }).click();
  await expect.poll(() => social(p).count()).toBe(0);
}

async function pickUsername(p: Page, name: string) {
  await social(p).locator(".lm-social-username-input").fill(name);
  await social(p).getByRole("button", { name: "Save" }).click();
}

// Two signed-in players with usernames, friends with each other (the second one's creatures
// named `namesB` when given).
async function twoFriends(tag: string, namesB?: string[]) {
  const s = stamp();
  const [emailA, emailB] = await Promise.all([newAccount(`${tag}a`), newAccount(`${tag}b`)]);
  const a = await openDevice(namedVault(`${tag}a`, 2));
  const b = await openDevice(namedVault(`${tag}b`, 2, namesB));
  await signIn(a.page, emailA);
  await signIn(b.page, emailB);
  await expect.poll(() => ownEntryIds(emailA), slow).toHaveLength(2);
  await expect.poll(() => ownEntryIds(emailB), slow).toHaveLength(namesB?.length ?? 2);
  const nameA = `ash${s}`;
  const nameB = `misty${s}`;
  for (const [p, name] of [[a.page, nameA], [b.page, nameB]] as const) {
    await openFriends(p);
    await pickUsername(p, name);
    await expect.poll(() => social(p).locator(".lm-social-username-input").count()).toBe(0);
  }
  await social(a.page).locator(".lm-social-search").fill(nameB);
  await section(a.page, "Find players").getByRole("button", { name: "Add Friend" }).click();
  await expect.poll(() => section(a.page, "Pending invites").innerText()).toContain(`@${nameB}`);
  await closeFriends(a.page);
  await closeFriends(b.page);
  await openFriends(b.page);
  await section(b.page, "Incoming requests").getByRole("button", { name: "Accept" }).click();
  await expect.poll(() => section(b.page, "Friends (").locator("h3").innerText()).toBe("Friends (1)");
  await closeFriends(b.page);
  await openFriends(a.page);
  // Escape closes it as well as its "×".
  await a.page.keyboard.press("Escape");
  await expect.poll(() => social(a.page).count()).toBe(0);
  return { a, b, emailA, emailB, nameA, nameB };
}

const vaultSlot = (p: Page, name: string) => p.locator(".lm-grid .lm-slot", { has: p.locator(".lm-slot-name", { hasText: name }) });

// Offers the player's creature of that name to the friend, for the friend's one of that name.
async function offer(p: Page, friendName: string, mine: string, theirNickname: string) {
  await nav(p, "Vault").click();
  await vaultSlot(p, mine).click();
  await button(p, "Trade…").click();
  await proposal(p).getByRole("button", { name: `@${friendName}` }).click();
  await proposal(p).locator(".lm-social-vault-tile", { hasText: theirNickname }).click();
  // An earlier offer's toast would read as this one's: it goes first.
  await expect.poll(() => toast(p).count(), { timeout: 10_000 }).toBe(0);
  await proposal(p).getByRole("button", { name: `Send offer to @${friendName}` }).click();
  await expect.poll(() => toast(p).innerText()).toBe("Trade offer sent.");
  await expect.poll(() => proposal(p).count()).toBe(0);
}

const tradeCards = (p: Page, heading: string) => section(p, heading).locator(".lm-social-trade");

// Two players, each signing in and merging, make these the long roads of the tier.
const long = 150_000;

describe.runIf(ready)("friends and trades between two players", () => {
  it("usernames: the rule, a taken name; a request is searched, sent and accepted with its badge", async () => {
    const s = stamp();
    const [emailA, emailB] = await Promise.all([newAccount("una"), newAccount("unb")]);
    const a = await openDevice(namedVault("una", 1));
    const b = await openDevice(namedVault("unb", 1));
    expect(await nav(a.page, "Friends").count()).toBe(0);
    await signIn(a.page, emailA);
    await signIn(b.page, emailB);
    await expect.poll(() => nav(a.page, "Friends").count(), slow).toBe(1);
    expect(await nav(a.page, "Friends").getAttribute("title")).toBe("Friends and trades");
    await openFriends(a.page);
    expect(await social(a.page).locator(".lm-auth-info").innerText()).toBe("Set a username above before sending or receiving friend requests.");
    await pickUsername(a.page, "no-hyphens");
    await expect.poll(() => social(a.page).locator("form .lm-auth-error").innerText()).toBe("3-20 letters, numbers, or underscores.");
    await pickUsername(a.page, `Trainer_${s}`);
    await expect.poll(() => social(a.page).locator(".lm-social-username-input").count()).toBe(0);
    // The name friends find the player by shows in the Friends tab and in Settings.
    await expect.poll(() => social(a.page).locator(".lm-social-self").innerText()).toBe(`Friends find you as @Trainer_${s}`);
    await closeFriends(a.page);
    await nav(a.page, "Account").click();
    expect(await a.page.locator(".lm-settings-row", { has: a.page.locator(".lm-settings-label", { hasText: "Username" }) }).locator(".lm-settings-hint").innerText())
      .toBe(`@Trainer_${s}`);
    await a.page.keyboard.press("Escape");
    await openFriends(a.page);

    await openFriends(b.page);
    await pickUsername(b.page, `trainer_${s}`);
    await expect.poll(() => social(b.page).locator("form .lm-auth-error").innerText()).toBe("That username is already taken.");
    await pickUsername(b.page, `rival_${s}`);
    await expect.poll(() => social(b.page).locator(".lm-social-username-input").count()).toBe(0);

    // The search is by prefix, in any letter case, and never lists the searching player.
    await social(b.page).locator(".lm-social-search").fill(`TRAINER_${s}`);
    await expect.poll(() => section(b.page, "Find players").locator(".lm-social-row").allInnerTexts()).toEqual([`@Trainer_${s}\nAdd Friend`]);
    await social(b.page).locator(".lm-social-search").fill(`rival_${s}`);
    await expect.poll(() => section(b.page, "Find players").innerText()).toContain("No players found.");
    await social(b.page).locator(".lm-social-search").fill(`trainer_${s}`);
    // Asking for a friend destroys nothing: in the dark theme too it is not drawn in the red of
    // the destructive actions.
    await b.page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => b.page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    const reds = await section(b.page, "Find players").getByRole("button", { name: "Add Friend" }).evaluate((el) => {
      const cs = getComputedStyle(el);
      const red = (css: string) => {
        const [r, g, , a = 1] = (css.match(/[\d.]+/g) ?? []).map(Number);
        return a > 0 && r - g > 40;
      };
      return { text: red(cs.color), fill: red(cs.backgroundColor), border: red(cs.borderTopColor) };
    });
    expect(reds).toEqual({ text: false, fill: false, border: false });
    await section(b.page, "Find players").getByRole("button", { name: "Add Friend" }).click();
    await expect.poll(() => section(b.page, "Pending invites").innerText()).toContain(`@Trainer_${s}`);
    await social(b.page).locator(".lm-social-search").fill(`trainer_${s}`);
    await expect.poll(() => section(b.page, "Find players").locator(".lm-social-row").allInnerTexts()).toEqual([`@Trainer_${s}\nAlready added`]);

    await closeFriends(a.page);
    await openFriends(a.page);
    expect(await tab(a.page, "Friends").innerText()).toBe("Friends1");
    await section(a.page, "Incoming requests").getByRole("button", { name: "Accept" }).click();
    await expect.poll(() => section(a.page, "Friends (").innerText()).toContain(`@rival_${s}`);
    expect(await tab(a.page, "Friends").innerText()).toBe("Friends");
    expect(await social(a.page).locator("h3", { hasText: "Incoming requests" }).count()).toBe(0);
  }, long);

  it("at the default window the offer's tiles of the friend's Pokémon show every name whole", async () => {
    const names = ["HIPPOPOTAS", "TOXICROAK", "MAMOSWINE", "DRAGONITE", "TANGROWTH", "BRONZONG", "CRABOMINABLE", "Mr. Mime-y Jr"];
    const { a, nameB } = await twoFriends("nm", names);
    await a.page.setViewportSize({ width: 1200, height: 800 });
    await nav(a.page, "Vault").click();
    await vaultSlot(a.page, "NMA0").click();
    await button(a.page, "Trade…").click();
    await proposal(a.page).getByRole("button", { name: `@${nameB}` }).click();
    await expect.poll(() => proposal(a.page).locator(".lm-social-vault-tile").count()).toBe(names.length);
    // Whole: all of its text shown, inside its tile, no word broken over two lines.
    const cut = await proposal(a.page).locator(".lm-social-vault-tile").evaluateAll((tiles) => tiles.flatMap((t) => {
      const name = t.querySelector(".lm-social-vault-name") as HTMLElement;
      const box = t.getBoundingClientRect();
      const r = name.getBoundingClientRect();
      let at = 0;
      const brokenWord = name.textContent!.split(/(?<=\s)/).some((w) => {
        const range = document.createRange();
        range.setStart(name.firstChild!, at);
        range.setEnd(name.firstChild!, (at += w.length));
        return new Set([...range.getClientRects()].map((c) => Math.round(c.top))).size > 1;
      });
      return name.scrollWidth > name.clientWidth + 1 || r.left < box.left || r.right > box.right || r.bottom > box.bottom || brokenWord
        ? [name.textContent] : [];
    }));
    expect(cut).toEqual([]);
    if (process.env.LUMI_E2E_SHOTS) await proposal(a.page).screenshot({ path: `${process.env.LUMI_E2E_SHOTS}/trade-offer-names-1200x800.png` });
  }, long);

  it("an offer from the vault's Trade…, accepted on the other side: both vaults and the cloud show the swap", async () => {
    const { a, b, emailA, emailB, nameA, nameB } = await twoFriends("sw");
    // The Friends tab's "Trade" remembers the friend for the next "Trade…".
    await openFriends(a.page);
    await section(a.page, "Friends (").getByRole("button", { name: "Trade" }).click();
    await expect.poll(() => toast(a.page).innerText()).toBe(`Pick a Pokémon from your vault to offer @${nameB}.`);
    // The dialog has closed onto the vault, where that Pokémon is picked.
    expect(await nav(a.page, "Vault").getAttribute("aria-current")).toBe("page");
    await vaultSlot(a.page, "SWA0").click();
    await button(a.page, "Trade…").click();
    expect(await proposal(a.page).locator(".lm-social-friend-pick-active").innerText()).toBe(`@${nameB}`);
    await expect.poll(() => proposal(a.page).locator(".lm-social-vault-tile").count()).toBe(2);
    await proposal(a.page).locator(".lm-social-vault-tile", { hasText: "SWB1" }).click();
    expect(await proposal(a.page).locator(".lm-social-trade-side").allInnerTexts()).toEqual(["You offer\nSWA0", "You receive\nSWB1"]);
    await proposal(a.page).getByRole("button", { name: `Send offer to @${nameB}` }).click();
    await expect.poll(() => toast(a.page).innerText()).toBe("Trade offer sent.");
    // The proposer's device settles the trade at the refresh below or at its own poll before it,
    // whose toast may be gone by then: every toast it shows from here on is kept.
    await a.page.evaluate(() => {
      const seen: string[] = ((window as unknown as { __toasts: string[] }).__toasts = []);
      new MutationObserver(() => {
        const text = document.querySelector(".lm-toast")?.textContent;
        if (text && seen.at(-1) !== text) seen.push(text);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });

    // The other side's badge comes with its poll, which a new start runs at once.
    await b.page.reload();
    await expect.poll(() => nav(b.page, "Friends").locator(".lm-nav-badge").innerText(), slow).toBe("1");
    expect(await nav(b.page, "Friends").getAttribute("title")).toBe("1 trade offer waiting");
    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    const card = tradeCards(b.page, "Active trades");
    expect(await card.locator(".lm-social-trade-header").innerText()).toMatch(new RegExp(`^@${nameA} → you\\s*pending$`, "i"));
    await card.getByRole("button", { name: "Accept" }).click();
    await expect.poll(() => toast(b.page).innerText(), slow).toBe("Trade complete — vault updated.");
    await expect.poll(() => tradeCards(b.page, "History").locator(".lm-trade-status").innerText()).toMatch(/completed/i);
    await expect.poll(async () => (await storedDoc(b.page)).entries.map((e) => e.id).sort()).toEqual([entryId("swa", 0), entryId("swb", 0)]);

    // The proposer's device drops what it gave and takes what it got at its next refresh.
    await openFriends(a.page);
    await closeFriends(a.page);
    await expect.poll(() => a.page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts), slow).toContain("Trade complete — vault updated.");
    await expect.poll(async () => (await storedDoc(a.page)).entries.map((e) => e.id).sort()).toEqual([entryId("swa", 1), entryId("swb", 1)]);
    await expect.poll(() => ownEntryIds(emailA), slow).toEqual([entryId("swa", 1), entryId("swb", 1)]);
    await expect.poll(() => ownEntryIds(emailB), slow).toEqual([entryId("swa", 0), entryId("swb", 0)]);
    // Neither kept a copy: later pushes leave the rows where the trade put them.
    await a.page.reload();
    await expect.poll(() => nav(a.page, "Friends").count(), slow).toBe(1);
    await a.page.waitForTimeout(1500);
    expect(await ownEntryIds(emailA)).toEqual([entryId("swa", 1), entryId("swb", 1)]);
    expect(await ownEntryIds(emailB)).toEqual([entryId("swa", 0), entryId("swb", 0)]);
    expect((await storedDoc(a.page)).entries.map((e) => e.id).sort()).toEqual([entryId("swa", 1), entryId("swb", 1)]);
  }, long);

  it("an offer whose creature is rewritten afterwards shows it as offered, says it changed and offers no Accept; the trade fails, moving nothing", async () => {
    const { a, b, emailA, emailB, nameA, nameB } = await twoFriends("bs");
    await offer(a.page, nameB, "BSA0", "BSB0");
    // The offered row is the proposer's own to write: it becomes another creature behind the offer.
    const { access_token } = await auth("token?grant_type=password", { email: emailA, password });
    const row = `${backendUrl}/rest/v1/vault_entries?id=eq.${entryId("bsa", 0)}`;
    const headers = { apikey: backendKey, authorization: `Bearer ${access_token}`, "content-type": "application/json" };
    const [{ data }] = await (await fetch(`${row}&select=data`, { headers })).json();
    const rewritten = await fetch(row, { method: "PATCH", headers, body: JSON.stringify({ data: { ...data, speciesId: 129, displayName: "MAGIKARP", nickname: "MAGIKARP" } }) });
    expect(rewritten.status).toBe(204);

    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    const card = tradeCards(b.page, "Active trades");
    expect(await card.locator(".lm-social-trade-side").allInnerTexts()).toEqual(["They offer\nBSA0", "You give\nBSB0"]);
    expect(await card.locator(".lm-social-trade-note").innerText()).toBe(`@${nameA}'s BSA0 has changed since the offer.`);
    expect(await card.getByRole("button").allInnerTexts()).toEqual(["Decline"]);
    await closeFriends(b.page);
    // Accepted all the same, as a device that still showed Accept would: the service fails it.
    const { access_token: tokenB } = await auth("token?grant_type=password", { email: emailB, password });
    const bHeaders = { apikey: backendKey, authorization: `Bearer ${tokenB}`, "content-type": "application/json" };
    const [{ id: tradeId }] = await (await fetch(`${backendUrl}/rest/v1/trades?select=id&status=eq.pending`, { headers: bHeaders })).json();
    const done = await fetch(`${backendUrl}/rest/v1/rpc/execute_trade`, { method: "POST", headers: bHeaders, body: JSON.stringify({ trade_id: tradeId }) });
    expect(await done.json()).toBe(false);
    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    await expect.poll(() => tradeCards(b.page, "History").locator(".lm-trade-status").innerText()).toMatch(/failed/i);
    expect(await tradeCards(b.page, "History").locator(".lm-social-trade-side").allInnerTexts()).toEqual(["They offer\nBSA0", "You give\nBSB0"]);
    expect(await tradeCards(b.page, "History").locator(".lm-social-trade-note").innerText()).toBe(`Not traded: @${nameA}'s BSA0 has changed since the offer.`);
    expect(await section(b.page, "Active trades").innerText()).toContain("No active trades.");
    expect((await storedDoc(b.page)).entries.map((e) => e.id).sort()).toEqual([entryId("bsb", 0), entryId("bsb", 1)]);
    expect(await ownEntryIds(emailA)).toEqual([entryId("bsa", 0), entryId("bsa", 1)]);
    expect(await ownEntryIds(emailB)).toEqual([entryId("bsb", 0), entryId("bsb", 1)]);
  }, long);

  it("an offered creature removed: the giver is told first, the other side's card says it is gone; an outage keeps the offer, the badge and says so", async () => {
    const { a, b, emailA, nameA, nameB } = await twoFriends("gn");
    await offer(a.page, nameB, "GNA0", "GNB0");
    await b.page.reload();
    await expect.poll(() => nav(b.page, "Friends").locator(".lm-nav-badge").innerText(), slow).toBe("1");
    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    await expect.poll(() => tradeCards(b.page, "Active trades").getByRole("button").allInnerTexts()).toEqual(["Accept", "Decline"]);

    // The service goes away: the reading after a refused Accept keeps the offer and the badge.
    await b.page.route(`${backendUrl}/**`, (route) => route.abort("connectionrefused"));
    await tradeCards(b.page, "Active trades").getByRole("button", { name: "Accept" }).click();
    // Said once, in the words of what the player asked for.
    await expect.poll(() => social(b.page).locator(".lm-auth-error").allInnerTexts(), slow).toEqual(["Can't reach the server — check your connection and try again."]);
    await expect.poll(() => tradeCards(b.page, "Active trades").count(), slow).toBe(1);
    expect(await tab(b.page, "Trades").innerText()).toBe("Trades1");
    expect(await nav(b.page, "Friends").locator(".lm-nav-badge").innerText()).toBe("1");
    await closeFriends(b.page);
    // Opened again while the service is away: it reads in vain (the client tries a few times),
    // then shows the lists it read last.
    await nav(b.page, "Friends").click();
    await expect.poll(() => social(b.page).locator(".lm-auth-error").allInnerTexts(), slow).toEqual(["Can't reach the server — will retry"]);
    await tab(b.page, "Trades").click();
    expect(await tradeCards(b.page, "Active trades").locator(".lm-social-trade-side").allInnerTexts()).toEqual(["They offer\nGNA0", "You give\nGNB0"]);
    expect(await nav(b.page, "Friends").locator(".lm-nav-badge").innerText()).toBe("1");
    await closeFriends(b.page);
    await b.page.unroute(`${backendUrl}/**`);

    // The giver removes the offered creature: asked first, though removing asks nothing otherwise.
    await nav(a.page, "Vault").click();
    await vaultSlot(a.page, "GNA0").click();
    await button(a.page, "Remove from Vault").click();
    const q = a.page.locator(".lm-modal-question");
    await expect.poll(() => q.innerText()).toContain("GNA0 is in a pending trade. Remove it anyway? The trade can then no longer go through.");
    await q.getByRole("button", { name: "OK" }).click();
    await expect.poll(() => ownEntryIds(emailA), slow).toEqual([entryId("gna", 1)]);

    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    const card = tradeCards(b.page, "Active trades");
    await expect.poll(() => card.locator(".lm-social-trade-note").innerText()).toBe(`@${nameA}'s GNA0 is no longer available.`);
    expect(await card.getByRole("button").allInnerTexts()).toEqual(["Decline"]);
  }, long);

  it("a declined and a cancelled offer land in History; a pull that fails says so", async () => {
    const { a, b, nameB } = await twoFriends("dc");
    await offer(a.page, nameB, "DCA0", "DCB0");
    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    await tradeCards(b.page, "Active trades").getByRole("button", { name: "Decline" }).click();
    await expect.poll(() => tradeCards(b.page, "History").locator(".lm-trade-status").innerText()).toMatch(/rejected/i);
    expect(await section(b.page, "Active trades").innerText()).toContain("No active trades.");
    await closeFriends(b.page);

    await offer(a.page, nameB, "DCA0", "DCB1");
    await openFriends(a.page);
    await tab(a.page, "Trades").click();
    expect(await tradeCards(a.page, "Active trades").locator(".lm-social-trade-header").innerText()).toMatch(new RegExp(`^@${nameB} ← you`));
    await tradeCards(a.page, "Active trades").getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => tradeCards(a.page, "History").locator(".lm-trade-status").allInnerTexts()).toEqual(["CANCELLED", "REJECTED"]);
    await closeFriends(a.page);

    // The swap goes through, but reading the vault back fails.
    await offer(a.page, nameB, "DCA0", "DCB1");
    await b.page.route("**/rest/v1/vault_boxes?*", (route) => (route.request().method() === "GET" ? route.abort() : route.continue()));
    await openFriends(b.page);
    await tab(b.page, "Trades").click();
    await tradeCards(b.page, "Active trades").getByRole("button", { name: "Accept" }).click();
    await expect.poll(() => toast(b.page).innerText(), slow).toBe("Trade accepted, but cloud refresh failed.");
    await expect.poll(() => tradeCards(b.page, "History").first().locator(".lm-trade-status").innerText()).toMatch(/completed/i);
  }, long);

  it("the open dialog follows the poll and the player's own answers, its count always the badge's; the only friend's Pokémon list at once", async () => {
    const { a, b, nameA, nameB } = await twoFriends("lv");
    // The page's clock is the test's, so the poll comes round when the test says.
    await a.page.clock.install();
    await a.page.reload();
    await expect.poll(() => nav(a.page, "Friends").count(), slow).toBe(1);
    await openFriends(a.page);
    // The tabs stay under the pointer whatever the dialog shows below them.
    const tabsTop = () => tab(a.page, "Friends").evaluate((t) => Math.round(t.getBoundingClientRect().top));
    await a.page.evaluate(() => Promise.all(document.getAnimations().filter((x) => x.effect?.getComputedTiming().iterations !== Infinity).map((x) => x.finished.catch(() => {}))));
    const restsAt = await tabsTop();
    await tab(a.page, "Trades").click();
    expect(await section(a.page, "Active trades").innerText()).toContain("No active trades.");
    expect(await tabsTop()).toBe(restsAt);

    await offer(b.page, nameA, "LVB0", "LVA1");
    await a.page.clock.fastForward(60_000);
    await expect.poll(() => tradeCards(a.page, "Active trades").count(), slow).toBe(1);
    expect(await tabsTop()).toBe(restsAt);
    expect(await tab(a.page, "Trades").innerText()).toBe("Trades1");
    expect(await nav(a.page, "Friends").locator(".lm-nav-badge").innerText()).toBe("1");
    await tradeCards(a.page, "Active trades").getByRole("button", { name: "Decline" }).click();
    await expect.poll(() => tradeCards(a.page, "History").count()).toBe(1);
    expect(await tab(a.page, "Trades").innerText()).toBe("Trades");
    expect(await nav(a.page, "Friends").locator(".lm-nav-badge").count()).toBe(0);
    await closeFriends(a.page);

    // One friend: the proposal picks them and lists their Pokémon without a click on "To".
    await nav(a.page, "Vault").click();
    await vaultSlot(a.page, "LVA0").click();
    await button(a.page, "Trade…").click();
    expect(await proposal(a.page).locator(".lm-social-friend-pick-active").innerText()).toBe(`@${nameB}`);
    await expect.poll(() => proposal(a.page).locator(".lm-social-vault-tile").allInnerTexts()).toEqual(["LVB0", "LVB1"]);
  }, long);
});
