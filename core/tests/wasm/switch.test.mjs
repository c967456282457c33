// core.wasm reads the written Switch images exactly as the native build does.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { loadCore, inspectNative, readSave, root } from "./load-core.mjs";

test("written Switch saves give the same JSON natively and in core.wasm", async (t) => {
  const tests = process.env.LUMI_CORE_TESTS || path.join(root, "build/native/core/core_tests");
  if (!existsSync(tests)) return t.skip(`${tests} not built`);
  const dir = mkdtempSync(path.join(os.tmpdir(), "lumi-switch-json-"));
  try {
    execFileSync(tests, ["--gtest_filter=SwitchFixtureExport.*"], {
      env: { ...process.env, LUMI_SWITCH_IMAGE_DIR: dir },
    });
    const files = readdirSync(dir).sort().map((f) => path.join(dir, f));
    assert.ok(files.length >= 6, "images were written");
    const native = inspectNative(...files).trimEnd().split("\n");
    const m = await loadCore();
    files.forEach((file, i) => {
      const wasm = readSave(m, file, readFileSync(file));
      assert.equal(wasm, native[i], `${path.basename(file)} differs`);
      const s = JSON.parse(wasm);
      assert.ok([8, 9].includes(s.generation), `${path.basename(file)} reached a Switch reader`);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
