// What the screenshots against the local backend share: the backend (started here, stopped at
// the end), the page built for it served under a policy that allows it, Chromium, and one
// browser profile per theme. Run from ui/ with the LUMI_E2E_* values of cloud-e2e.sh and LUMI_OUT.
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { appCsp, installHostStub } from "../../ui/e2e/host-stub.js";
import { launchChromium, serveDist } from "./serve-dist.mjs";
import { startBackend } from "../../backend/local/dist/src/server.js";

// playwright-core is the interface's dependency.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

export const { LUMI_OUT: out, LUMI_E2E_BACKEND_DIR: dataRoot, LUMI_E2E_BACKEND_URL: backendUrl, LUMI_E2E_BACKEND_KEY: key, LUMI_E2E_CLOUD_DIST: dist } = process.env;
export const password = "correct horse";
// LUMI_SCREENSHOT_SIZE=1200x800 takes every picture at the default window, as screenshots.sh does.
const [shotWidth, shotHeight] = (process.env.LUMI_SCREENSHOT_SIZE ?? "1440x1000").split("x").map(Number);
const shotSize = { width: shotWidth, height: shotHeight };

// `setup` runs once with the backend up; `take` once per theme with a fresh page, before which
// `seed` (if any) is written to local storage, and `shot(name)` saves one picture.
export async function cloudShots({ setup, take, seed }) {
  const backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
  const { server, url } = await serveDist(resolve(dist), appCsp.replace("connect-src 'self'", `connect-src 'self' ${backendUrl}`));
  const browser = await launchChromium(chromium);
  const shots = [];
  try {
    const state = setup ? await setup() : undefined;
    for (const theme of ["light", "dark"]) {
      const context = await browser.newContext({ viewport: shotSize, colorScheme: theme });
      const page = await context.newPage();
      page.on("pageerror", (e) => console.error("page error:", e.message));
      await installHostStub(page, {});
      await page.addInitScript(([t, s]) => {
        localStorage.setItem("lumivarrent.theme", t);
        if (!s || localStorage.getItem("lumivarrent.vault.v2") !== null) return;
        for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
      }, [theme, seed ?? null]);
      await page.goto(url);
      await page.waitForSelector(".lm-shell");
      const shot = async (name) => {
        await page.waitForTimeout(400); // the dialog fades in
        const p = join(out, `${name}-${theme}.png`);
        await page.screenshot({ path: p });
        shots.push(p);
      };
      await take({ page, theme, shot, state });
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
    await backend.close();
  }
  for (const s of shots) console.log(s);
}

