// The account screenshots, against the test backend (started here) on the page built for it:
// the sign-in dialog in its three modes and Settings signed in, in both themes. Run from ui/
// with the LUMI_E2E_* values of scripts/lib/cloud-e2e.sh and LUMI_OUT.
import { join, resolve } from "node:path";
import { createRequire } from "node:module";
import { appCsp, installHostStub } from "../../ui/e2e/host-stub.js";
import { launchChromium, serveDist } from "./serve-dist.mjs";
import { startBackend } from "../../backend/local/dist/src/server.js";

// playwright-core is the interface's dependency.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

const { LUMI_OUT: out, LUMI_E2E_BACKEND_DIR: dataRoot, LUMI_E2E_BACKEND_URL: backendUrl, LUMI_E2E_BACKEND_KEY: key, LUMI_E2E_CLOUD_DIST: dist } = process.env;
const backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
const { server, url } = await serveDist(resolve(dist), appCsp.replace("connect-src 'self'", `connect-src 'self' ${backendUrl}`));
const browser = await launchChromium(chromium);
const shots = [];
const password = "correct horse";
try {
  for (const theme of ["light", "dark"]) {
    const email = `trainer.${theme}.${Date.now()}@example.test`;
    const made = await fetch(`${backendUrl}/auth/v1/signup`, {
      method: "POST", headers: { apikey: key, "content-type": "application/json" }, body: JSON.stringify({ email, password }),
    });
    if (!made.ok) throw new Error(`sign-up failed: ${await made.text()}`);
    const context = await browser.newContext({ viewport: { width: 1440, height: 1000 }, colorScheme: theme });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    await installHostStub(page, {});
    await page.addInitScript((t) => localStorage.setItem("lumivarrent.theme", t), theme);
    await page.goto(url);
    await page.waitForSelector(".lm-shell");
    const shot = async (name) => {
      await page.waitForTimeout(400); // the dialog fades in
      const p = join(out, `${name}-${theme}.png`);
      await page.screenshot({ path: p });
      shots.push(p);
    };
    const dialog = page.locator(".lm-modal-auth");
    await page.locator(".lm-nav-item", { hasText: "Sign in" }).click();
    await dialog.getByLabel("Email").fill(email);
    await shot("auth-signin");
    await page.getByRole("button", { name: "Don't have an account? Create one" }).click();
    await shot("auth-signup");
    await page.getByRole("button", { name: "Already have an account? Sign in" }).click();
    await page.getByRole("button", { name: "Forgot password?" }).click();
    await shot("auth-forgot");
    await page.getByRole("button", { name: "Back to sign in" }).click();
    await dialog.getByLabel("Password").fill(password);
    await dialog.locator(".lm-auth-submit").click();
    await page.locator(".lm-nav-item", { hasText: "Account" }).waitFor();
    await page.waitForFunction(() => !document.querySelector(".lm-nav-sync"));
    await page.waitForTimeout(2600); // let the toast go
    await page.locator(".lm-nav-item", { hasText: "Account" }).click();
    await page.locator(".lm-settings-row", { hasText: "Cloud sync" }).scrollIntoViewIfNeeded();
    await shot("settings-signed-in");
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
  await backend.close();
}
for (const s of shots) console.log(s);
