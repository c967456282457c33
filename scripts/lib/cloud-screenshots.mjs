// The account screenshots, against the test backend (started here) on the page built for it:
// the sign-in dialog in its three modes and Settings signed in, in both themes. Run from ui/
// with the LUMI_E2E_* values of scripts/lib/cloud-e2e.sh and LUMI_OUT.
import { backendUrl, cloudShots, key, password } from "./cloud-shots.mjs";

await cloudShots({
  async take({ page, theme, shot }) {
    const email = `trainer.${theme}.${Date.now()}@example.test`;
    const made = await fetch(`${backendUrl}/auth/v1/signup`, {
      method: "POST", headers: { apikey: key, "content-type": "application/json" }, body: JSON.stringify({ email, password }),
    });
    if (!made.ok) throw new Error(`sign-up failed: ${await made.text()}`);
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
  },
});
