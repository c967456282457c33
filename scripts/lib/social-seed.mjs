// Players, friendships and cloud vault entries written straight to the local backend over its
// REST and auth routes, for the screenshots and the real window's tests of friends and trades.
export function socialSeed(url, key, password) {
  const run = `${Date.now() % 1e7}`;
  async function call(method, path, token, body, prefer) {
    const headers = { apikey: key, "content-type": "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    if (prefer) headers.prefer = prefer;
    const r = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await r.text();
    if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }
  // A signed-up player with the username `name` and this run's number.
  async function player(name) {
    const email = `${name}.${run}@example.test`;
    const s = await call("POST", "/auth/v1/signup", null, { email, password });
    const p = { email, id: s.user.id, token: s.access_token, name: `${name}${run}` };
    await call("PATCH", `/rest/v1/profiles?id=eq.${p.id}`, p.token, { username: p.name });
    return p;
  }
  function entry(owner, i, speciesId, name, extra = {}) {
    return {
      boxId: `${owner}-${run}-box`,
      source: { fileName: "emerald.sav", gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: 1, slotType: "box", boxIndex: 0, slotId: i + 1 },
      speciesId, displayName: name, nickname: name, nature: "Hardy", heldItemId: 0, experience: 1000, otName: "MAY",
      personality: 100 + i, abilitySlot: 1, isHiddenAbility: false, heldItemLabel: "None", friendship: 70, isEgg: false,
      isBadEgg: false, isShiny: false, moves: [{ id: 84, pp: 30 }], ivs: null, evs: null,
      id: `${owner}-${run}-e${i}`, addedAt: 1_700_000_000_000 + i, ...extra,
    };
  }
  async function putEntries(p, entries) {
    for (const e of entries) {
      await call("POST", "/rest/v1/vault_entries", p.token, {
        id: e.id, user_id: p.id, box_id: e.boxId, data: e, added_at: new Date(e.addedAt).toISOString(), updated_at: new Date().toISOString(),
      }, "resolution=merge-duplicates");
    }
  }
  const pair = (a, b) => (a.id < b.id ? [a.id, b.id] : [b.id, a.id]);
  // `from` asks and `to` accepts.
  async function befriend(from, to) {
    const [a, b] = pair(from, to);
    await call("POST", "/rest/v1/friendships", from.token, { user_a: a, user_b: b, status: "pending", requester_id: from.id });
    await call("PATCH", `/rest/v1/friendships?user_a=eq.${a}&user_b=eq.${b}`, to.token, { status: "accepted" });
  }
  // The local storage of a device whose vault holds these entries in one box.
  const deviceSeed = (entries) => ({
    "lumivarrent.vault.gen3MigratedAt": "1",
    "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
    "lumivarrent.vault.v2": JSON.stringify({ version: 2, boxes: [{ id: entries[0].boxId, name: "Inbox", createdAt: 1_700_000_000_000 }], entries }),
  });
  return { run, call, player, entry, putEntries, pair, befriend, deviceSeed };
}
