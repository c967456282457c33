import { describe, expect, it } from "vitest";
import { actionFailureText, failureText, isUnreachable, networkTexts } from "../../src/common/network";

describe("a failure to reach the service", () => {
  it.each<[string, number | undefined]>([
    ["TypeError: Failed to fetch", 0],
    ["TypeError: Load failed", 0],
    ["TypeError: NetworkError when attempting to fetch resource.", 0],
    ["TypeError: Could not connect to 127.0.0.1: Connection refused", 0],
    ["FetchError: fetch failed", 0],
    ["Load failed", undefined],
    ["Failed to fetch", undefined],
    ["TypeError: The network connection was lost.", undefined],
  ])("%j (status %s) reads in plain words", (message, status) => {
    expect(isUnreachable(message, status)).toBe(true);
    expect(failureText(message, status)).toBe(networkTexts.unreachable);
    expect(actionFailureText(message, status)).toBe(networkTexts.unreachableTryAgain);
  });

  it.each<[string, number | undefined]>([
    ['new row violates row-level security policy for table "vault_entries"', 403],
    ["JWT expired", 401],
    ["Service Unavailable", 503],
    ["Trade is not pending.", 400],
    // A status 0 that is not the network's own text: the service's message as it came.
    ["No backend configured", 0],
    ["TypeError: Failed to fetch something else entirely", 500],
  ])("the service's own %j comes through as it is", (message, status) => {
    expect(failureText(message, status)).toBe(message);
    expect(actionFailureText(message, status)).toBe(message);
  });
});
