// The subset of the hosted auth service that the client library sends for this application:
// sign-up, password and refresh-token sign-in, the current user, sign-out, the password-reset
// mail and the links in the mails. Error bodies carry the service's error_code and msg.
import { createHash, randomBytes } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import type pg from "pg";
import { HttpError, bearer, readBody, send, sendJson } from "./http.js";
import { JwtError, signJwt, verifyJwt, type Claims } from "./jwt.js";

export interface AuthConfig {
  jwtSecret: string;
  url: string; // the backend's own address
  confirmEmail: boolean;
  accessTokenSeconds: number;
  siteUrl: string | null;
  sendMail: (to: string, subject: string, text: string) => void;
}

interface UserRow {
  id: string;
  aud: string;
  role: string;
  email: string;
  encrypted_password: string;
  email_confirmed_at: Date | null;
  confirmation_sent_at: Date | null;
  recovery_sent_at: Date | null;
  last_sign_in_at: Date | null;
  raw_app_meta_data: Record<string, unknown>;
  raw_user_meta_data: Record<string, unknown>;
  created_at: Date;
  updated_at: Date;
}

const fail = (status: number, errorCode: string, msg: string, extra: Record<string, unknown> = {}) =>
  new HttpError(status, { code: status, error_code: errorCode, msg, ...extra });

const invalidCredentials = () => fail(400, "invalid_credentials", "Invalid login credentials");
const digest = (token: string) => createHash("sha256").update(token).digest("hex");
const iso = (d: Date | null) => (d ? d.toISOString() : null);
const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function userJson(u: UserRow) {
  return {
    id: u.id,
    aud: u.aud,
    role: u.role,
    email: u.email,
    email_confirmed_at: iso(u.email_confirmed_at),
    phone: "",
    confirmation_sent_at: iso(u.confirmation_sent_at),
    confirmed_at: iso(u.email_confirmed_at),
    recovery_sent_at: iso(u.recovery_sent_at),
    last_sign_in_at: iso(u.last_sign_in_at),
    app_metadata: u.raw_app_meta_data,
    user_metadata: u.raw_user_meta_data,
    identities: [{
      identity_id: u.id, id: u.id, user_id: u.id, provider: "email", email: u.email,
      identity_data: { email: u.email, email_verified: u.email_confirmed_at !== null, sub: u.id },
      created_at: iso(u.created_at), updated_at: iso(u.updated_at), last_sign_in_at: iso(u.last_sign_in_at),
    }],
    created_at: iso(u.created_at),
    updated_at: iso(u.updated_at),
    is_anonymous: false,
  };
}

function parseJsonBody(text: string): Record<string, unknown> {
  try {
    const v = JSON.parse(text || "{}");
    if (v && typeof v === "object" && !Array.isArray(v)) return v as Record<string, unknown>;
  } catch { /* answered below */ }
  throw fail(400, "bad_json", "Could not parse request body as JSON");
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

async function tx<T>(pool: pg.Pool, fn: (c: pg.PoolClient) => Promise<T>): Promise<T> {
  const c = await pool.connect();
  try {
    await c.query("begin");
    const r = await fn(c);
    await c.query("commit");
    return r;
  } catch (e) {
    await c.query("rollback").catch(() => {});
    throw e;
  } finally {
    c.release();
  }
}

export class AuthService {
  constructor(private readonly pool: pg.Pool, private readonly cfg: AuthConfig) {}

  async handle(req: IncomingMessage, res: ServerResponse, route: string, query: URLSearchParams): Promise<void> {
    const method = req.method ?? "GET";
    const key = `${method} ${route}`;
    switch (key) {
      case "POST /signup": return sendJson(res, 200, await this.signUp(parseJsonBody(await readBody(req))));
      case "POST /token": return sendJson(res, 200, await this.token(query.get("grant_type"), parseJsonBody(await readBody(req))));
      case "GET /user": return sendJson(res, 200, userJson((await this.currentUser(req)).user));
      case "PUT /user": return sendJson(res, 200, await this.updateUser(req, parseJsonBody(await readBody(req))));
      case "POST /logout": await this.logout(req, query.get("scope") ?? "global"); return send(res, 204, null);
      case "POST /recover": await this.recover(parseJsonBody(await readBody(req))); return sendJson(res, 200, {});
      case "GET /verify": return this.verify(res, query);
      case "GET /settings":
        return sendJson(res, 200, {
          external: { email: true, phone: false }, disable_signup: false, mailer_autoconfirm: !this.cfg.confirmEmail,
          phone_autoconfirm: false, sms_provider: "", saml_enabled: false,
        });
    }
    throw fail(404, "not_found", "Not found");
  }

  private async signUp(body: Record<string, unknown>) {
    const email = str(body.email).trim().toLowerCase();
    const password = str(body.password);
    if (!emailPattern.test(email)) throw fail(400, "validation_failed", "Unable to validate email address: invalid format");
    if (password.length < 6) {
      throw fail(422, "weak_password", "Password should be at least 6 characters.", { weak_password: { reasons: ["length"] } });
    }
    const meta = body.data && typeof body.data === "object" && !Array.isArray(body.data) ? body.data : {};
    const confirmToken = this.cfg.confirmEmail ? randomBytes(24).toString("base64url") : null;
    const created = await tx(this.pool, async (c) => {
      const existing = await c.query("select 1 from auth.users where email = $1", [email]);
      if (existing.rowCount) throw fail(422, "user_already_exists", "User already registered");
      const r = await c.query<UserRow>(
        `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at,
           confirmation_token, confirmation_sent_at)
         values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb,
           case when $4::boolean then null else now() end, $5, case when $4::boolean then now() end)
         returning *`,
        [email, password, JSON.stringify(meta), this.cfg.confirmEmail, confirmToken && digest(confirmToken)]);
      const user = r.rows[0];
      return { user, session: this.cfg.confirmEmail ? null : await this.newSession(c, user) };
    }).catch((e) => {
      if ((e as { code?: string }).code === "23505") throw fail(422, "user_already_exists", "User already registered");
      throw e;
    });
    if (confirmToken) {
      this.cfg.sendMail(email, "Confirm your signup", `Follow this link to confirm your account:\n${this.link(confirmToken, "signup")}`);
      return userJson(created.user);
    }
    return created.session!;
  }

  private link(token: string, type: string): string {
    return `${this.cfg.url}/auth/v1/verify?token=${encodeURIComponent(token)}&type=${type}`;
  }

  private async token(grant: string | null, body: Record<string, unknown>) {
    if (grant === "password") return this.passwordGrant(body);
    if (grant === "refresh_token") return this.refreshGrant(body);
    throw fail(400, "validation_failed", "unsupported_grant_type");
  }

  private async passwordGrant(body: Record<string, unknown>) {
    const email = str(body.email).trim().toLowerCase();
    const password = str(body.password);
    return tx(this.pool, async (c) => {
      // Unknown e-mail or wrong password answer alike.
      const r = await c.query<UserRow & { ok: boolean }>(
        "select *, encrypted_password = extensions.crypt($2, encrypted_password) as ok from auth.users where email = $1",
        [email, password]);
      const user = r.rows[0];
      // An unknown address costs a hash too, so the answer's timing does not tell it apart.
      if (!user) await c.query("select extensions.crypt($1, extensions.gen_salt('bf', 10))", [password]);
      if (!user || !user.ok || !password) throw invalidCredentials();
      if (!user.email_confirmed_at) throw fail(400, "email_not_confirmed", "Email not confirmed");
      const u = await c.query<UserRow>("update auth.users set last_sign_in_at = now() where id = $1 returning *", [user.id]);
      return this.newSession(c, u.rows[0]);
    });
  }

  // Refresh tokens rotate: each is good once; a used one ends its whole session.
  private async refreshGrant(body: Record<string, unknown>) {
    const token = str(body.refresh_token);
    if (!token) throw fail(400, "validation_failed", "Refresh Token is missing");
    const outcome = await tx(this.pool, async (c) => {
      const found = await c.query<{ session_id: string }>(
        "select session_id from auth.refresh_tokens where token_hash = $1", [digest(token)]);
      if (!found.rows[0]) return { error: fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found") };
      // The session's row is locked before its token's, in the order a logout's delete and its
      // cascade take them, so a refresh beside a logout of the same session never deadlocks.
      const live = await c.query("select id from auth.sessions where id = $1 for update", [found.rows[0].session_id]);
      const r = await c.query<{ session_id: string; revoked: boolean }>(
        "select session_id, revoked from auth.refresh_tokens where token_hash = $1 for update", [digest(token)]);
      const row = r.rows[0];
      if (!row || live.rowCount === 0) return { error: fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found") };
      if (row.revoked) {
        await c.query("delete from auth.sessions where id = $1", [row.session_id]);
        return { error: fail(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used") };
      }
      await c.query("update auth.refresh_tokens set revoked = true where token_hash = $1", [digest(token)]);
      await c.query("update auth.sessions set updated_at = now() where id = $1", [row.session_id]);
      const u = await c.query<UserRow>(
        "select u.* from auth.users u join auth.sessions s on s.user_id = u.id where s.id = $1", [row.session_id]);
      return { session: await this.tokens(c, u.rows[0], row.session_id) };
    });
    if (outcome.error) throw outcome.error;
    return outcome.session;
  }

  private async newSession(c: pg.PoolClient, user: UserRow) {
    const s = await c.query<{ id: string }>("insert into auth.sessions (user_id) values ($1) returning id", [user.id]);
    return this.tokens(c, user, s.rows[0].id);
  }

  private async tokens(c: pg.PoolClient, user: UserRow, sessionId: string) {
    const refresh = randomBytes(24).toString("base64url");
    await c.query("insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)", [digest(refresh), sessionId]);
    const now = Math.floor(Date.now() / 1000);
    const exp = now + this.cfg.accessTokenSeconds;
    const claims: Claims = {
      iss: `${this.cfg.url}/auth/v1`, sub: user.id, aud: "authenticated", exp, iat: now,
      email: user.email, phone: "", app_metadata: user.raw_app_meta_data, user_metadata: user.raw_user_meta_data,
      role: "authenticated", aal: "aal1", amr: [{ method: "password", timestamp: now }], session_id: sessionId,
      is_anonymous: false,
    };
    return {
      access_token: signJwt(claims, this.cfg.jwtSecret), token_type: "bearer", expires_in: this.cfg.accessTokenSeconds,
      expires_at: exp, refresh_token: refresh, user: userJson(user),
    };
  }

  // The caller's user and session from a valid access token whose session still exists.
  private async currentUser(req: IncomingMessage): Promise<{ user: UserRow; sessionId: string }> {
    const token = bearer(req);
    let claims: Claims;
    try {
      if (!token) throw new JwtError("no token");
      claims = verifyJwt(token, this.cfg.jwtSecret);
    } catch (e) {
      throw fail(403, "bad_jwt", `invalid JWT: unable to parse or verify signature, ${(e as Error).message}`);
    }
    if (typeof claims.sub !== "string" || typeof claims.session_id !== "string") {
      throw fail(403, "bad_jwt", "invalid claim: missing sub claim");
    }
    const r = await this.pool.query<UserRow>(
      "select u.* from auth.users u join auth.sessions s on s.user_id = u.id where s.id = $1 and u.id = $2",
      [claims.session_id, claims.sub]);
    if (!r.rows[0]) throw fail(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return { user: r.rows[0], sessionId: claims.session_id };
  }

  private async updateUser(req: IncomingMessage, body: Record<string, unknown>) {
    const { user } = await this.currentUser(req);
    if (body.password === undefined) return userJson(user);
    const password = str(body.password);
    if (password.length < 6) {
      throw fail(422, "weak_password", "Password should be at least 6 characters.", { weak_password: { reasons: ["length"] } });
    }
    const r = await this.pool.query<UserRow>(
      `update auth.users set encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)),
         recovery_token = null, updated_at = now() where id = $1 returning *`, [user.id, password]);
    return userJson(r.rows[0]);
  }

  private async logout(req: IncomingMessage, scope: string): Promise<void> {
    const { user, sessionId } = await this.currentUser(req);
    if (scope === "local") await this.pool.query("delete from auth.sessions where id = $1", [sessionId]);
    else if (scope === "others") await this.pool.query("delete from auth.sessions where user_id = $1 and id <> $2", [user.id, sessionId]);
    else if (scope === "global") await this.pool.query("delete from auth.sessions where user_id = $1", [user.id]);
    else throw fail(400, "validation_failed", "Unsupported logout scope");
  }

  // Answers alike whether or not the address has an account.
  private async recover(body: Record<string, unknown>): Promise<void> {
    const email = str(body.email).trim().toLowerCase();
    if (!emailPattern.test(email)) throw fail(400, "validation_failed", "Unable to validate email address: invalid format");
    const token = randomBytes(24).toString("base64url");
    const r = await this.pool.query(
      "update auth.users set recovery_token = $2, recovery_sent_at = now() where email = $1 returning id", [email, digest(token)]);
    if (r.rowCount) this.cfg.sendMail(email, "Reset your password", `Follow this link to reset your password:\n${this.link(token, "recovery")}`);
  }

  // The link of a confirmation or reset mail: confirms the address, or signs the user in to set
  // a new password; the tokens go to the site's address in the fragment, as the hosted service does.
  private async verify(res: ServerResponse, query: URLSearchParams): Promise<void> {
    const token = query.get("token") ?? "";
    const type = query.get("type");
    const column = type === "signup" ? "confirmation_token" : type === "recovery" ? "recovery_token" : null;
    const session = column && token ? await tx(this.pool, async (c) => {
      const r = await c.query<UserRow>(
        `update auth.users set ${column} = null, email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now()
         where ${column} = $1 returning *`, [digest(token)]);
      if (!r.rows[0]) return null;
      // Without a site to carry the session to, the link only confirms.
      return this.cfg.siteUrl ? this.newSession(c, r.rows[0]) : "verified";
    }) : null;
    const page = (text: string, status = 200) => send(res, status, text + "\n", { "content-type": "text/plain; charset=utf-8" });
    if (!session) {
      if (this.cfg.siteUrl) return send(res, 303, null, { location: `${this.cfg.siteUrl}#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired` });
      return page("Email link is invalid or has expired", 403);
    }
    if (session !== "verified") {
      const f = new URLSearchParams({
        access_token: session.access_token, expires_at: String(session.expires_at), expires_in: String(session.expires_in),
        refresh_token: session.refresh_token, token_type: "bearer", type: type!,
      });
      return send(res, 303, null, { location: `${this.cfg.siteUrl}#${f}` });
    }
    return page(type === "signup" ? "Email address confirmed. You can sign in now."
      : "Reset link accepted; no site address is set (LUMIVARRENT_BACKEND_SITE_URL) to choose a new password there.");
  }
}
