import { test } from "node:test";
import assert from "node:assert/strict";
import { loadCore } from "./load-core.mjs";

test("core.wasm loads and names its version", async () => {
  const m = await loadCore();
  assert.equal(m.UTF8ToString(m._lumi_version()), "1.0.0");
});
