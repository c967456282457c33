// The one-time repair with the real generation-3 index table from core.wasm.
import { existsSync, readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { gen3SpeciesToNational, loadCore } from "../../src/core";
import { VAULT_KEY, configureVaultStore, loadVault } from "../../src/vault/store";
import { freshStore, source } from "./fixtures";

// Resolved from this file's path: the page environment's URL class resolves against its own
// location rather than the module's.
const wasm = resolve(dirname(fileURLToPath(import.meta.url)), "../../src/core/wasm/core.wasm");
const haveCore = existsSync(wasm);
if (!haveCore) console.warn("core.wasm not built (make wasm): skipping the repair over the real index table");

describe.skipIf(!haveCore)("the generation-3 repair over the real index table", () => {
  beforeAll(() => loadCore({ wasmBinary: new Uint8Array(readFileSync(wasm)) }));

  it("turns internal numbers into national ones", () => {
    freshStore();
    configureVaultStore({ gen3ToNational: gen3SpeciesToNational });
    vi.spyOn(console, "log").mockImplementation(() => {});
    const rows = [[304, 276], [411, 358], [277, 252], [25, 25]];
    localStorage.setItem(VAULT_KEY, JSON.stringify({
      version: 2,
      boxes: [{ id: "b", name: "Inbox", createdAt: 1 }],
      entries: rows.map(([species], i) => ({ boxId: "b", source: source(), speciesId: species, id: `e${i}` })),
    }));
    expect(loadVault().entries.map((e) => e.speciesId)).toEqual(rows.map(([, national]) => national));
  });
});
