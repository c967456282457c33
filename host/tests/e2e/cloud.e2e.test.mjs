// The real window built for the local backend (the tier builds it): it signs in to that backend
// under the host's own content-security policy, which allows that origin and no other.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startHost, waitFor } from "./webdriver.mjs";

const binary = process.env.LUMI_CLOUD_HOST_BIN;
const backendUrl = process.env.LUMI_E2E_BACKEND_URL;
const backendKey = process.env.LUMI_E2E_BACKEND_KEY;
const dataRoot = process.env.LUMI_E2E_BACKEND_DIR;
const ready = !!(binary && backendUrl && backendKey && dataRoot);

let app;
let backend;
const password = "correct horse";

before(async () => {
  if (!ready) return;
  const { startBackend } = await import(new URL("../../../backend/local/dist/src/server.js", import.meta.url).href);
  backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
  app = await startHost({ binary });
});

after(async () => {
  await app?.stop();
  await backend?.close();
});

async function auth(path, body) {
  const r = await fetch(`${backendUrl}/auth/v1/${path}`, {
    method: "POST", headers: { apikey: backendKey, "content-type": "application/json" }, body: JSON.stringify(body),
  });
  return r.json();
}

test("the real window signs in to the local backend under the host's policy", { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  const page = app.session;
  const email = `desktop.${Date.now()}.${process.pid}@example.test`;
  assert.ok((await auth("signup", { email, password })).access_token, "sign-up");

  await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell")`), 15000, "the interface");
  await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Sign in")).click()`);
  await waitFor(() => page.execute(`return !!document.querySelector(".lm-modal-auth input[type=email]")`), 5000, "the sign-in dialog");
  await page.execute(
    `const set = (sel, v) => { const el = document.querySelector(sel); el.value = v; el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(".lm-modal-auth input[type=email]", arguments[0]); set(".lm-modal-auth input[type=password]", arguments[1]);`,
    [email, password]);
  await page.click(".lm-auth-submit");
  await waitFor(() => page.execute(`return [...document.querySelectorAll(".lm-nav-item")].some((b) => b.textContent.includes("Account"))`), 15000, "the signed-in account entry");

  // The merge wrote the vault's first box to the account.
  const { access_token } = await auth("token?grant_type=password", { email, password });
  const boxes = await waitFor(async () => {
    const r = await fetch(`${backendUrl}/rest/v1/vault_boxes?select=name`, { headers: { apikey: backendKey, authorization: `Bearer ${access_token}` } });
    const rows = await r.json();
    return rows.length > 0 ? rows : undefined;
  }, 15000, "the box row");
  assert.deepEqual(boxes, [{ name: "Inbox" }]);

  // Any other origin stays closed to the page.
  const other = createServer((_q, res) => res.writeHead(200, { "access-control-allow-origin": "*" }).end("open"));
  await new Promise((r) => other.listen(0, "127.0.0.1", r));
  try {
    const seen = await page.executeAsync(
      `const [url, done] = arguments;
       let violated = "";
       document.addEventListener("securitypolicyviolation", (e) => { violated = e.violatedDirective; }, { once: true });
       fetch(url).then(() => done({ fetched: true, violated }), () => setTimeout(() => done({ fetched: false, violated }), 100));`,
      [`http://127.0.0.1:${other.address().port}/`]);
    assert.equal(seen.fetched, false);
    assert.match(seen.violated, /connect-src/);
  } finally {
    other.close();
  }
});
