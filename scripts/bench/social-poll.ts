// Friends and trades on the local backend, through the interface's own data layer in Node: what
// one tick of the poll costs (requests and time) for a player with 50 friends and 50 offers, what
// opening the Trades tab costs, and how long accepting a trade takes. Figures only.
import { rmSync } from "node:fs";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { setCloudClientForTests } from "../../ui/src/cloud/client";
import { backendRows, type TradeMark } from "../../ui/src/cloud/sync";
import { acceptTrade, countPendingTrades, listFriendships, listTrades } from "../../ui/src/social/data";

const dataRoot = process.env.LUMI_BACKEND_BENCH_DIR!;
const serverModule = `${process.env.LUMI_ROOT}/backend/local/dist/src/server.js`;
const { startBackend } = (await import(/* @vite-ignore */ serverModule)) as {
  startBackend(o: object): Promise<{ url: string; publishableKey: string; close(): Promise<void> }>;
};

class NoWebSocket {} // real-time channels are never opened
console.debug = () => {}; // the friend list's rows, logged at debug level
let requests = 0;
const counted: typeof fetch = (input, init) => {
  requests++;
  return fetch(input, init);
};
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const check = (r: { error: { message: string } | null }) => {
  if (r.error) throw new Error(r.error.message);
};

rmSync(dataRoot, { recursive: true, force: true });
const backend = await startBackend({ dataRoot, port: 0, fast: true, log: () => {} });
const client = () => createClient(backend.url, backend.publishableKey, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: NoWebSocket as never },
  global: { fetch: counted },
});
async function player(i: number): Promise<{ sb: SupabaseClient; id: string }> {
  const sb = client();
  const { data, error } = await sb.auth.signUp({ email: `social-bench-${i}@example.test`, password: "bench password" });
  if (error || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
  check(await sb.from("profiles").update({ username: `player_${i}` }).eq("id", data.user.id));
  return { sb, id: data.user.id };
}
const entry = (owner: string, id: string) => ({
  id, user_id: owner, box_id: `box-${owner}`, added_at: new Date().toISOString(), updated_at: new Date().toISOString(),
  data: { id, boxId: `box-${owner}`, speciesId: 25, displayName: "PIKACHU", nickname: id, isShiny: false, addedAt: Date.now() },
});

const FRIENDS = 50;
try {
  const me = await player(0);
  const friends = [];
  for (let i = 1; i <= FRIENDS; i++) friends.push(await player(i));
  for (const [i, f] of friends.entries()) {
    const [a, b] = me.id < f.id ? [me.id, f.id] : [f.id, me.id];
    check(await f.sb.from("friendships").insert({ user_a: a, user_b: b, status: "pending", requester_id: f.id }));
    check(await me.sb.from("friendships").update({ status: "accepted" }).eq("user_a", a).eq("user_b", b));
    check(await me.sb.from("vault_entries").upsert(entry(me.id, `mine-${i}`)));
    check(await f.sb.from("vault_entries").upsert(entry(f.id, `theirs-${i}`)));
    check(await f.sb.from("trades").insert({ from_user: f.id, to_user: me.id, from_entry_id: `theirs-${i}`, to_entry_id: `mine-${i}`, status: "pending" }));
  }
  setCloudClientForTests(me.sb);
  // The newest completed trade the device has settled.
  let mark: TradeMark | null = null;

  // One tick: the friends and the pending count together, then the check for completed trades
  // since the last settled one.
  const tick = async () => {
    await Promise.all([listFriendships(), countPendingTrades()]);
    return backendRows.fetchCompletedTrades(me.id, mark);
  };
  const measure = async (name: string, run: () => Promise<unknown>, n = 20) => {
    await run();
    const times: number[] = [];
    let perRun = 0;
    for (let i = 0; i < n; i++) {
      const before = requests;
      const t = performance.now();
      await run();
      times.push(performance.now() - t);
      perRun = requests - before;
    }
    console.log(`${name.padEnd(58)} ${String(perRun).padStart(3)} requests  median ${median(times).toFixed(1).padStart(6)} ms`);
  };
  await measure(`poll tick, ${FRIENDS} friends, ${FRIENDS} pending offers`, tick);
  await measure(`Trades tab load (listFriendships + listTrades)`, () => Promise.all([listFriendships(), listTrades()]));

  const times: number[] = [];
  const trades = (await listTrades()).filter((t) => t.status === "pending");
  for (const t of trades.slice(0, 30)) {
    const s = performance.now();
    const r = await acceptTrade(t.tradeId);
    times.push(performance.now() - s);
    if (!r.ok || !r.swapped) throw new Error(`trade not performed: ${JSON.stringify(r)}`);
  }
  console.log(`${"acceptTrade (execute_trade), one at a time".padEnd(58)} ${String(times.length).padStart(3)} trades    median ${median(times).toFixed(1).padStart(6)} ms`);
  const raced = trades[30];
  const s = performance.now();
  const results = await Promise.all(Array.from({ length: 30 }, () => acceptTrade(raced.tradeId)));
  console.log(`${"30 racing acceptTrade of one trade".padEnd(58)} ${String(results.filter((r) => r.ok && r.swapped).length).padStart(3)} swapped   all in ${(performance.now() - s).toFixed(1).padStart(6)} ms`);
  // After the swaps: a device that still holds what it gave finds out in one tick more.
  await measure("poll tick, 31 trades completed, device not yet settled", tick, 5);
  const done = (await backendRows.fetchCompletedTrades(me.id, null)).trades;
  const newest = done[done.length - 1];
  mark = { at: newest.completedAt, ids: done.filter((t) => t.completedAt === newest.completedAt).map((t) => t.id) };
  await measure("poll tick, 31 trades completed, device settled", tick);
} finally {
  setCloudClientForTests(undefined);
  await backend.close();
}
