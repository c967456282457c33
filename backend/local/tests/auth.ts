import assert from "node:assert/strict";
import { readFileSync, statSync, existsSync } from "node:fs";
import path from "node:path";
import { describe, it, before, after } from "node:test";
import { signJwt } from "../src/jwt.js";
import { asSuperuser, client, ctx, dataRoot, newUser, raw, restart, uniqueEmail } from "./harness.js";

const secret = () => JSON.parse(readFileSync(path.join(dataRoot, "secrets.json"), "utf8")).jwtSecret as string;
const mails = () => (existsSync(path.join(dataRoot, "mail.log")) ? readFileSync(path.join(dataRoot, "mail.log"), "utf8") : "");
const linkFor = (email: string, type: string) => {
  const blocks = mails().split("---- mail to ").filter((b) => b.startsWith(email + " "));
  const m = new RegExp(`(http://\\S+/auth/v1/verify\\?token=[^&\\s]+&type=${type})`).exec(blocks.at(-1) ?? "");
  return m?.[1] ?? null;
};

export function authSuite() {
  describe("accounts", () => {
    it("signs up with a session at once, creates the profile without a username, and knows the user", async () => {
      const u = await newUser("signup");
      const profile = await u.sb.from("profiles").select("id, username, created_at").eq("id", u.id).maybeSingle();
      assert.equal(profile.error, null);
      assert.equal(profile.data?.id, u.id);
      assert.equal(profile.data?.username, null);
      assert.ok(!Number.isNaN(Date.parse(profile.data?.created_at)));
      const { data, error } = await u.sb.auth.getUser();
      assert.equal(error, null);
      assert.equal(data.user?.email, u.email);
      assert.equal(data.user?.id, u.id);
    });

    it("keeps the secrets beside the cluster for its user only, and stores no password in the clear", async () => {
      assert.equal(statSync(path.join(dataRoot, "secrets.json")).mode & 0o777, 0o600);
      const u = await newUser("hash");
      const [row] = await asSuperuser("select encrypted_password from auth.users where id = $1", [u.id]);
      assert.match(row.encrypted_password, /^\$2[aby]\$/);
      assert.ok(!row.encrypted_password.includes(u.password));
      const tokens = await asSuperuser("select token_hash from auth.refresh_tokens");
      assert.ok(tokens.every((t) => /^[0-9a-f]{64}$/.test(t.token_hash)));
    });

    it("signs in with the password and refuses wrong ones with the service's message", async () => {
      const u = await newUser("signin");
      const sb = client();
      const ok = await sb.auth.signInWithPassword({ email: u.email.toUpperCase(), password: u.password });
      assert.equal(ok.error, null);
      assert.equal(ok.data.user?.id, u.id);
      for (const [email, password] of [[u.email, "wrong password"], [uniqueEmail("nobody"), u.password], [u.email, ""]]) {
        const bad = await client().auth.signInWithPassword({ email, password });
        assert.equal(bad.error?.message, "Invalid login credentials");
        assert.equal(bad.error?.status, 400);
      }
      const r = await raw("POST", "/auth/v1/token?grant_type=password", { body: { email: u.email, password: "nope" } });
      assert.equal(r.status, 400);
      assert.equal(r.json.error_code, "invalid_credentials");
      assert.equal(r.json.msg, "Invalid login credentials");
    });

    it("refuses a second account for an address, a short password and a malformed address", async () => {
      const u = await newUser("dup");
      const cases: [string, string, string][] = [
        [u.email, "another password", "User already registered"],
        [uniqueEmail("short"), "12345", "Password should be at least 6 characters."],
        ["not-an-address", "long enough", "Unable to validate email address: invalid format"],
      ];
      for (const [email, password, message] of cases) {
        const r = await client().auth.signUp({ email, password });
        assert.equal(r.error?.message, message);
      }
      assert.equal((await asSuperuser("select count(*)::int as n from auth.users where email = $1", [u.email]))[0].n, 1);
    });

    it("refreshes the session; a used refresh token ends the session", async () => {
      const u = await newUser("refresh");
      const first = (await u.sb.auth.getSession()).data.session!;
      const next = await u.sb.auth.refreshSession();
      assert.equal(next.error, null);
      assert.notEqual(next.data.session?.refresh_token, first.refresh_token);
      assert.equal(next.data.user?.id, u.id);
      const rows = await raw("GET", `/rest/v1/profiles?select=id&id=eq.${u.id}`, { token: next.data.session!.access_token });
      assert.equal(rows.json.length, 1);
      const reuse = await raw("POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: first.refresh_token } });
      assert.equal(reuse.status, 400);
      assert.equal(reuse.json.msg, "Invalid Refresh Token: Already Used");
      const after = await raw("POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: next.data.session!.refresh_token } });
      assert.equal(after.status, 400);
      assert.equal(after.json.error_code, "refresh_token_not_found");
    });

    it("signs out on the service: the session's user and refresh token are gone; a second sign-out counts as done", async () => {
      const u = await newUser("signout");
      const session = (await u.sb.auth.getSession()).data.session!;
      assert.equal((await u.sb.auth.signOut()).error, null);
      assert.equal((await u.sb.auth.getSession()).data.session, null);
      const me = await raw("GET", "/auth/v1/user", { token: session.access_token });
      assert.equal(me.status, 403);
      assert.equal(me.json.error_code, "session_not_found");
      const refresh = await raw("POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: session.refresh_token } });
      assert.equal(refresh.status, 400);
      // The client treats the service's refusal of an ended session as signed out.
      assert.equal((await raw("POST", "/auth/v1/logout?scope=global", { token: session.access_token })).status, 403);
      const stale = client();
      const signedIn = await stale.auth.signInWithPassword({ email: u.email, password: u.password });
      assert.equal((await raw("POST", "/auth/v1/logout?scope=global", { token: signedIn.data.session!.access_token })).status, 204);
      assert.equal((await stale.auth.signOut()).error, null);
      assert.equal((await stale.auth.getSession()).data.session, null);
    });

    it("a refresh and a sign-out of one session side by side end cleanly: the sign-out holds, never an internal error", async () => {
      const u = await newUser("race");
      for (let round = 0; round < 25; round++) {
        const signedIn = await client().auth.signInWithPassword({ email: u.email, password: u.password });
        const s = signedIn.data.session!;
        const [refresh, logout] = await Promise.all([
          raw("POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: s.refresh_token } }),
          raw("POST", "/auth/v1/logout?scope=local", { token: s.access_token }),
        ]);
        assert.ok([200, 400].includes(refresh.status), `refresh answered ${refresh.status}`);
        if (refresh.status === 400) assert.equal(refresh.json.error_code, "refresh_token_not_found");
        assert.equal(logout.status, 204, `sign-out answered ${logout.status}`);
        // Whichever came first, the session is over: its newest refresh token is refused.
        const newest = refresh.status === 200 ? refresh.json.refresh_token : s.refresh_token;
        const again = await raw("POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: newest } });
        assert.equal(again.status, 400);
      }
    });

    it("writes the password-reset mail to the log, answers alike for unknown addresses, and its link signs in", async () => {
      const u = await newUser("reset");
      assert.equal((await client().auth.resetPasswordForEmail(u.email)).error, null);
      const link = linkFor(u.email, "recovery");
      assert.ok(link, "a reset link in mail.log");
      assert.ok(ctx.logs.some((l) => l.includes(`mail to ${u.email}`)));
      const nobody = uniqueEmail("nobody");
      assert.equal((await client().auth.resetPasswordForEmail(nobody)).error, null);
      assert.equal(linkFor(nobody, "recovery"), null);
      const used = await fetch(link!);
      assert.equal(used.status, 200);
      assert.equal((await fetch(link!)).status, 403, "a link works once");
    });

    it("refuses tokens that are forged, expired, unsigned or for another role, and requests without the key", async () => {
      const u = await newUser("jwt");
      const now = Math.floor(Date.now() / 1000);
      const claims = { sub: u.id, role: "authenticated", aud: "authenticated", exp: now + 600 };
      const [h, b] = u.token.split(".");
      const unsigned = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString("base64url")}.${b}.`;
      const cases: [string, string, string][] = [
        ["forged", signJwt(claims, "not the secret"), "PGRST301"],
        ["tampered", `${h}.${Buffer.from(JSON.stringify({ ...claims, sub: "00000000-0000-0000-0000-000000000000" })).toString("base64url")}.${u.token.split(".")[2]}`, "PGRST301"],
        ["unsigned", unsigned, "PGRST301"],
        ["expired", signJwt({ ...claims, exp: now - 10 }, secret()), "PGRST303"],
        ["superuser role", signJwt({ ...claims, role: "postgres" }, secret()), "PGRST301"],
      ];
      for (const [name, token, code] of cases) {
        const r = await raw("GET", "/rest/v1/profiles?select=id", { token });
        assert.equal(r.status, 401, name);
        assert.equal(r.json.code, code, name);
      }
      assert.equal((await raw("GET", "/auth/v1/user", { token: signJwt({ ...claims, session_id: "x" }, "not the secret") })).status, 403);
      assert.equal((await raw("GET", "/rest/v1/profiles?select=id", { apikey: null, token: u.token })).json.message, "No API key found in request");
      assert.equal((await raw("GET", "/rest/v1/profiles?select=id", { apikey: "sb_publishable_wrong", token: u.token })).status, 401);
      assert.equal((await raw("GET", "/rest/v1/profiles?select=id", { token: u.token })).status, 200);
    });

    describe("with e-mail confirmation on and a site address for the links", () => {
      const site = "http://127.0.0.1:9/app";
      let earlier: Awaited<ReturnType<typeof newUser>>;
      before(async () => {
        earlier = await newUser("before-restart");
        await restart({ confirmEmail: true, siteUrl: site });
      });
      after(async () => { await restart(); });

      it("keeps the secret across restarts: a session from before still works", async () => {
        const r = await raw("GET", "/rest/v1/profiles?select=id&id=eq." + earlier.id, { token: earlier.token });
        assert.equal(r.status, 200);
        assert.equal(r.json.length, 1);
      });

      it("signs up without a session, refuses sign-in until the mailed link confirms the address", async () => {
        const email = uniqueEmail("confirm");
        const sb = client();
        const up = await sb.auth.signUp({ email, password: "correct horse" });
        assert.equal(up.error, null);
        assert.equal(up.data.session, null);
        assert.equal(up.data.user?.email, email);
        assert.equal((await asSuperuser("select count(*)::int as n from public.profiles where id = $1", [up.data.user!.id]))[0].n, 1);
        const early = await sb.auth.signInWithPassword({ email, password: "correct horse" });
        assert.equal(early.error?.message, "Email not confirmed");
        const link = linkFor(email, "signup");
        assert.ok(link);
        const page = await fetch(link!, { redirect: "manual" });
        assert.equal(page.status, 303);
        const to = new URL(page.headers.get("location")!);
        assert.equal(to.origin + to.pathname, site);
        assert.equal(new URLSearchParams(to.hash.slice(1)).get("type"), "signup");
        const late = await sb.auth.signInWithPassword({ email, password: "correct horse" });
        assert.equal(late.error, null);
        assert.equal(late.data.user?.id, up.data.user!.id);
        const again = await fetch(link!, { redirect: "manual" });
        assert.match(again.headers.get("location")!, /#error=access_denied&error_code=otp_expired/);
      });

      it("lets the reset link's session choose a new password; the old one stops working", async () => {
        const u = earlier;
        assert.equal((await client().auth.resetPasswordForEmail(u.email)).error, null);
        const r = await fetch(linkFor(u.email, "recovery")!, { redirect: "manual" });
        const fragment = new URLSearchParams(new URL(r.headers.get("location")!).hash.slice(1));
        assert.equal(fragment.get("type"), "recovery");
        const sb = client();
        const set = await sb.auth.setSession({ access_token: fragment.get("access_token")!, refresh_token: fragment.get("refresh_token")! });
        assert.equal(set.error, null);
        assert.equal((await sb.auth.updateUser({ password: "a new password" })).error, null);
        assert.equal((await client().auth.signInWithPassword({ email: u.email, password: u.password })).error?.message, "Invalid login credentials");
        assert.equal((await client().auth.signInWithPassword({ email: u.email, password: "a new password" })).error, null);
      });
    });
  });
}
