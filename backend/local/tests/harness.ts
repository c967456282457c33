// One local backend for the whole run, on a fresh cluster under build/, with helpers to make
// users and to send raw requests beside the official client.
import { rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import pg from "pg";
import { startBackend, type Backend, type BackendOptions } from "../src/server.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
export const dataRoot = process.env.LUMI_BACKEND_TEST_DIR ?? path.join(repo, "build", "backend-test");

export const ctx: { backend: Backend; logs: string[] } = { backend: null as unknown as Backend, logs: [] };
// However the run ends, its cluster does not outlive it.
process.on("exit", () => ctx.backend?.cluster.killNow());

export async function start(extra: Partial<BackendOptions> = {}): Promise<Backend> {
  ctx.backend = await startBackend({ dataRoot, port: 0, fast: true, log: (l) => ctx.logs.push(l), ...extra });
  return ctx.backend;
}

export function freshStart(): Promise<Backend> {
  rmSync(dataRoot, { recursive: true, force: true });
  return start();
}

export async function restart(extra: Partial<BackendOptions> = {}): Promise<Backend> {
  await ctx.backend.close();
  return start(extra);
}

// Real-time channels are never opened; Node 20 has no WebSocket for the library to find, so it
// gets a stand-in that is never used.
class NoWebSocket {}

export function client(): SupabaseClient {
  return createClient(ctx.backend.url, ctx.backend.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: NoWebSocket as never },
  });
}

export interface User { id: string; email: string; password: string; token: string; sb: SupabaseClient }

let counter = 0;
export const uniqueEmail = (tag: string) => `${tag}.${process.pid}.${++counter}@example.test`;

// A signed-up, signed-in user with its own client.
export async function newUser(tag = "user"): Promise<User> {
  const email = uniqueEmail(tag);
  const password = "correct horse";
  const sb = client();
  const { data, error } = await sb.auth.signUp({ email, password });
  if (error || !data.session || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
  return { id: data.user.id, email, password, token: data.session.access_token, sb };
}

export interface RawResponse { status: number; headers: Headers; text: string; json: any }

// A request as any program could send it: the key always, a token when given.
export async function raw(method: string, pathAndQuery: string, opts: { token?: string | null; body?: unknown; headers?: Record<string, string>; apikey?: string | null } = {}): Promise<RawResponse> {
  const headers: Record<string, string> = { ...opts.headers };
  const key = opts.apikey === undefined ? ctx.backend.publishableKey : opts.apikey;
  if (key !== null) headers.apikey = key;
  if (opts.token) headers.authorization = `Bearer ${opts.token}`;
  let body: string | undefined;
  if (opts.body !== undefined) {
    body = typeof opts.body === "string" ? opts.body : JSON.stringify(opts.body);
    headers["content-type"] ??= "application/json";
  }
  const res = await fetch(ctx.backend.url + pathAndQuery, { method, headers, body, redirect: "manual" });
  const text = await res.text();
  let json: any = null;
  try { json = text ? JSON.parse(text) : null; } catch { /* not JSON */ }
  return { status: res.status, headers: res.headers, text, json };
}

// Reads as the cluster's superuser, to see rows as they are whatever the rules show a caller.
export async function asSuperuser<T = any>(sql: string, params: unknown[] = []): Promise<T[]> {
  const c = new pg.Client(ctx.backend.superuser());
  await c.connect();
  try {
    return (await c.query(sql, params)).rows as T[];
  } finally {
    await c.end();
  }
}

// A snapshot of every row of the tables that users can reach, to show what a request changed.
export const snapshot = async () => ({
  profiles: await asSuperuser("select * from public.profiles order by id"),
  friendships: await asSuperuser("select * from public.friendships order by id"),
  trades: await asSuperuser("select * from public.trades order by id"),
  boxes: await asSuperuser("select * from public.vault_boxes order by id"),
  entries: await asSuperuser("select id, user_id, box_id, data::text from public.vault_entries order by id"),
});

// Two users with an accepted friendship.
export async function friends(a: User, b: User): Promise<void> {
  const [lo, hi] = a.id < b.id ? [a, b] : [b, a];
  const ins = await a.sb.from("friendships").insert({ user_a: lo.id, user_b: hi.id, status: "pending", requester_id: a.id });
  if (ins.error) throw new Error(ins.error.message);
  const acc = await b.sb.from("friendships").update({ status: "accepted" }).eq("user_a", lo.id).eq("user_b", hi.id).eq("status", "pending");
  if (acc.error) throw new Error(acc.error.message);
}

export async function putEntry(u: User, id: string, data: Record<string, unknown> = { species: 25 }, boxId = `box-${u.id}`) {
  const r = await u.sb.from("vault_entries").upsert({
    id, user_id: u.id, box_id: boxId, data: { id, boxId, ...data }, added_at: new Date().toISOString(), updated_at: new Date().toISOString(),
  });
  if (r.error) throw new Error(r.error.message);
}
