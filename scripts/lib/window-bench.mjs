// What the benchmarks of the real window share: they skip when a binary is not built, and run
// themselves again under xvfb-run when there is no display.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const root = fileURLToPath(new URL("../..", import.meta.url));
process.env.LUMI_HOST_BIN ??= `${root}build/native/host/lumivarrent`;

export function prepareWindowBench(name, scriptUrl, binaries = [process.env.LUMI_HOST_BIN]) {
  for (const bin of binaries) {
    if (!existsSync(bin)) {
      console.log(`${name}: ${bin} is not built; skipped`);
      process.exit(0);
    }
  }
  if (!process.env.DISPLAY) {
    const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(scriptUrl)],
                        { stdio: "inherit", env: process.env });
    process.exit(r.status ?? 1);
  }
}
