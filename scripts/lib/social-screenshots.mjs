// Screenshots of friends and trades, in both themes: the Friends tab with a request waiting, the
// Trades tab with an offer and a failed one in its history, the proposal dialog, and at the
// default window the proposal with its friend picked in the Friends tab beforehand and the Trades
// tab while the backend cannot be reached. Run from ui/ like cloud-screenshots.mjs; three players
// are made for it on the local backend.
import { backendUrl as url, cloudShots, key, password } from "./cloud-shots.mjs";
import { socialSeed } from "./social-seed.mjs";

const { call, player, entry, putEntries, pair, befriend, deviceSeed } = socialSeed(url, key, password);

const mine = [entry("ash", 0, 25, "PIKACHU"), entry("ash", 1, 4, "CHARMANDER"), entry("ash", 2, 133, "EEVEE", { isShiny: true })];
const theirs = [entry("misty", 0, 120, "STARYU"), entry("misty", 1, 54, "PSYDUCK"), entry("misty", 2, 116, "HORSEA", { isShiny: true }), entry("misty", 3, 129, "MAGIKARP"),
  entry("misty", 4, 5, "CHARMELEON")];

await cloudShots({
  async setup() {
    const [me, friend, asker] = [await player("ash"), await player("misty"), await player("brock")];
    await putEntries(me, mine);
    await putEntries(friend, theirs);
    await befriend(friend, me);
    const [aa, ab] = pair(me, asker);
    await call("POST", "/rest/v1/friendships", asker.token, { user_a: aa, user_b: ab, status: "pending", requester_id: asker.id });
    // An earlier offer whose creature was rewritten after it was made: accepting it failed.
    const [{ id: failed }] = await call("POST", "/rest/v1/trades", friend.token,
      { from_user: friend.id, to_user: me.id, from_entry_id: theirs[1].id, to_entry_id: mine[2].id, status: "pending" }, "return=representation");
    await call("PATCH", `/rest/v1/vault_entries?id=eq.${theirs[1].id}`, friend.token, { data: { ...theirs[1], speciesId: 129, displayName: "MAGIKARP" } });
    await call("POST", "/rest/v1/rpc/execute_trade", me.token, { trade_id: failed });
    await call("POST", "/rest/v1/trades", friend.token, { from_user: friend.id, to_user: me.id, from_entry_id: theirs[0].id, to_entry_id: mine[1].id, status: "pending" });
    return { me, friend };
  },
  seed: deviceSeed(mine),
  async take({ page, shot, state: { me, friend } }) {
    const nav = (label) => page.locator(".lm-nav-item", { hasText: label });
    await nav("Sign in").click();
    await page.locator(".lm-modal-auth").getByLabel("Email").fill(me.email);
    await page.locator(".lm-modal-auth").getByLabel("Password").fill(password);
    await page.locator(".lm-modal-auth .lm-auth-submit").click();
    await nav("Friends").locator(".lm-nav-badge").waitFor();
    await page.waitForTimeout(3000); // the sign-in toast goes

    const social = page.locator(".lm-modal-social");
    await nav("Friends").click();
    await social.locator("h3", { hasText: "Incoming requests" }).waitFor();
    await shot("social-friends");
    await social.getByRole("tab", { name: /^Trades/ }).click();
    await social.locator(".lm-social-trade img").first().waitFor();
    await shot("social-trades");
    await social.getByRole("button", { name: "Close" }).click();

    await nav("Vault").click();
    await page.locator(".lm-grid .lm-slot", { has: page.locator(".lm-slot-name", { hasText: "PIKACHU" }) }).click();
    await page.getByRole("button", { name: "Trade…", exact: true }).click();
    const trade = page.locator(".lm-modal-trade");
    await trade.getByRole("button", { name: `@${friend.name}` }).click();
    await trade.locator(".lm-social-vault-tile", { hasText: "HORSEA" }).click();
    await page.mouse.move(5, 5);
    await shot("social-propose");
    await trade.getByRole("button", { name: "Close" }).click();

    // The friend picked beforehand in the Friends tab: their Pokémon list without a click on "To".
    await page.setViewportSize({ width: 1200, height: 800 });
    await nav("Friends").click();
    await social.locator(".lm-social-section", { has: page.locator("h3", { hasText: "Friends (" }) }).getByRole("button", { name: "Trade" }).click();
    await page.locator(".lm-grid .lm-slot", { has: page.locator(".lm-slot-name", { hasText: "CHARMANDER" }) }).click();
    await page.getByRole("button", { name: "Trade…", exact: true }).click();
    await trade.locator(".lm-social-vault-tile img").first().waitFor();
    await page.mouse.move(5, 5);
    await page.waitForTimeout(2600); // the toast goes
    await shot("default-window-social-propose-preselected");
    await trade.getByRole("button", { name: "Close" }).click();

    // The backend goes away: the Trades tab opened again keeps the offer it read and says so.
    await nav("Friends").click();
    await social.getByRole("tab", { name: /^Trades/ }).click();
    await social.locator(".lm-social-trade img").first().waitFor();
    await social.getByRole("button", { name: "Close" }).click();
    await page.route(`${url}/**`, (route) => route.abort("connectionrefused"));
    await nav("Friends").click();
    await social.locator(".lm-auth-error").waitFor({ timeout: 30_000 });
    await social.getByRole("tab", { name: /^Trades/ }).click();
    await social.locator(".lm-social-trade img").first().waitFor();
    await page.mouse.move(5, 5);
    await shot("default-window-trades-outage");
    await page.unroute(`${url}/**`);
  },
});
