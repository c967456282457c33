// Prints requests per second and median latency of the local backend, measured with the
// official client in Node: a one-row select, an upsert of one entry, and 5,000 entries upserted
// in batches. Figures only; nothing is asserted.
import { rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createClient } from "@supabase/supabase-js";
import { startBackend } from "../src/server.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
const dataRoot = process.env.LUMI_BACKEND_BENCH_DIR ?? path.join(repo, "build", "backend-bench");

class NoWebSocket {} // real-time channels are never opened

function entry(userId: string, i: number) {
  const id = `bench-${i}`;
  const data = {
    id, boxId: "box-1", speciesId: (i % 1025) + 1, displayName: "Pikachu", nickname: `Sparky${i}`, nature: "Timid",
    heldItemId: 234, heldItemLabel: "Leftovers", experience: 125000 + i, otName: "ASH", personality: 0x1234abcd + i,
    abilitySlot: 1, isHiddenAbility: false, friendship: 255, isEgg: false, isShiny: i % 64 === 0,
    moves: [85, 98, 86, 21], ivs: [31, 31, 31, 31, 31, 31], evs: [0, 252, 0, 252, 4, 0],
    sourceGame: "Scarlet", addedAt: "2024-05-01T12:00:00.000Z", notes: "x".repeat(200),
  };
  return { id, user_id: userId, box_id: "box-1", data, added_at: data.addedAt, updated_at: new Date().toISOString() };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(name: string, count: number, concurrency: number, op: (i: number) => Promise<unknown>) {
  const latencies: number[] = [];
  let next = 0;
  const t0 = performance.now();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (next < count) {
      const i = next++;
      const s = performance.now();
      await op(i);
      latencies.push(performance.now() - s);
    }
  }));
  const secs = (performance.now() - t0) / 1000;
  console.log(`${name.padEnd(44)} ${String(concurrency).padStart(2)} in flight  ${(count / secs).toFixed(0).padStart(6)} req/s  median ${median(latencies).toFixed(2)} ms`);
}

const check = (r: { error: { message: string } | null }) => {
  if (r.error) throw new Error(r.error.message);
};

async function main() {
  rmSync(dataRoot, { recursive: true, force: true });
  const backend = await startBackend({ dataRoot, port: 0, fast: true, log: () => {} });
  try {
    const sb = createClient(backend.url, backend.publishableKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: NoWebSocket as never },
    });
    const { data, error } = await sb.auth.signUp({ email: "bench@example.test", password: "bench password" });
    if (error || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
    const uid = data.user.id;
    check(await sb.from("vault_boxes").insert({ id: "box-1", user_id: uid, name: "Inbox" }));
    console.log(`local backend at ${backend.url} (PostgreSQL without fsync)`);

    for (const conc of [1, 8]) {
      await measure("one-row select (profiles by id)", 2000, conc, async () =>
        check(await sb.from("profiles").select("id, username, created_at").eq("id", uid).maybeSingle()));
    }
    for (const conc of [1, 8]) {
      await measure("upsert of one entry", 2000, conc, async (i) =>
        check(await sb.from("vault_entries").upsert(entry(uid, i % 200))));
    }
    for (const batch of [100, 500, 1000]) {
      const rows = Array.from({ length: 5000 }, (_, i) => entry(uid, 10000 + i));
      const t0 = performance.now();
      await measure(`5,000 entries upserted, ${batch} a request`, 5000 / batch, 1, async (i) =>
        check(await sb.from("vault_entries").upsert(rows.slice(i * batch, (i + 1) * batch))));
      console.log(`${"".padEnd(44)} all 5,000 in ${((performance.now() - t0) / 1000).toFixed(2)} s`);
    }
  } finally {
    await backend.close();
    rmSync(dataRoot, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`backend bench: ${(e as Error).message}`);
  process.exit(1);
});
