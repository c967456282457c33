import { afterEach, describe, expect, it, vi } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import { setCloudClientForTests } from "../../src/cloud/client";
import { accountTexts, prefixPattern, searchProfiles, setUsername } from "../../src/cloud/account";
import { networkTexts } from "../../src/common/network";

// A client that fails the test if anything asks the service.
const untouchable = new Proxy({}, { get: (_t, key) => { throw new Error(`asked the service: ${String(key)}`); } }) as SupabaseClient;

function clientAnswering(update: { error: { message: string } | null }, seen: unknown[] = []) {
  const chain = {
    update(row: unknown) { seen.push(row); return chain; },
    eq: async () => update,
  };
  return {
    auth: { getUser: async () => ({ data: { user: { id: "me" } }, error: null }) },
    from: () => chain,
  } as unknown as SupabaseClient;
}

afterEach(() => setCloudClientForTests(undefined));

describe("usernames", () => {
  it.each(["ab", "a".repeat(21), "has-hyphen", "with space", "ünï", ""])("refuses %j without asking the service", async (name) => {
    setCloudClientForTests(untouchable);
    expect(await setUsername(name)).toEqual({ ok: false, error: accountTexts.badUsername });
  });

  it("stores the trimmed name and words a taken name in its own text", async () => {
    const seen: unknown[] = [];
    setCloudClientForTests(clientAnswering({ error: null }, seen));
    expect(await setUsername("  ash_99  ")).toEqual({ ok: true, username: "ash_99" });
    expect(seen).toEqual([{ username: "ash_99" }]);
    setCloudClientForTests(clientAnswering({ error: { message: 'duplicate key value violates unique constraint "profiles_username_lower"' } }));
    expect(await setUsername("ash_99")).toEqual({ ok: false, error: accountTexts.usernameTaken });
    setCloudClientForTests(clientAnswering({ error: { message: "permission denied for table profiles" } }));
    expect(await setUsername("ash_99")).toEqual({ ok: false, error: "permission denied for table profiles" });
  });

  it("says a service it cannot reach in plain words, not as the browser's text nor as signed out", async () => {
    const tryAgain = { ok: false, error: networkTexts.unreachableTryAgain };
    setCloudClientForTests(clientAnswering({ error: { message: "TypeError: Load failed" }, status: 0 } as never));
    expect(await setUsername("ash_99")).toEqual(tryAgain);
    // The session's user cannot be asked either.
    const offline = { auth: { getUser: async () => ({ data: { user: null }, error: Object.assign(new Error("Failed to fetch"), { status: 0 }) }) } };
    setCloudClientForTests(offline as unknown as SupabaseClient);
    expect(await setUsername("ash_99")).toEqual(tryAgain);
  });
});

describe("player search", () => {
  it.each([
    ["as", "as%"],
    ["a_b", "a\\_b%"],
    ["__", "\\_\\_%"],
    ["a%", null],
    ["a*", null],
    ["a\\", null],
    ["a b", null],
  ])("the pattern for %j is %j", (text, pattern) => {
    expect(prefixPattern(text)).toBe(pattern);
  });

  it("answers nothing at once for one character or a wildcard", async () => {
    setCloudClientForTests(untouchable);
    expect(await searchProfiles(" a ")).toEqual([]);
    expect(await searchProfiles("a*")).toEqual([]);
    expect(await searchProfiles("%%")).toEqual([]);
  });
});
