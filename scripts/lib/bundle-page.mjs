// Runs a module of the interface's sources in headless Chromium: the entry is bundled with the
// interface's esbuild and served, with any extra files, from an address answered locally.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium } from "./serve-dist.mjs";

const origin = "http://bench.localhost/";

// files: { "name.ext": { type, body } }. Answers the page (its module loaded) and close().
export async function openBundledPage(ui, entrySource, files = {}) {
  const require = createRequire(join(ui, "package.json"));
  const { build } = require("esbuild");
  const { chromium } = require("playwright-core");
  const dir = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  let browser;
  try {
    writeFileSync(join(dir, "entry.js"), entrySource);
    await build({ entryPoints: [join(dir, "entry.js")], bundle: true, format: "esm", outfile: join(dir, "page.js"), logLevel: "error" });
    const script = readFileSync(join(dir, "page.js"), "utf8");
    browser = await launchChromium(chromium);
    const context = await browser.newContext();
    // Nothing leaves the machine.
    await context.route(`${origin}**`, (route) => {
      const name = new URL(route.request().url()).pathname.slice(1);
      if (name === "page.js") return route.fulfill({ contentType: "text/javascript", body: script });
      if (Object.hasOwn(files, name)) return route.fulfill({ contentType: files[name].type, body: files[name].body });
      if (name === "") return route.fulfill({ contentType: "text/html", body: '<!doctype html><meta charset="utf-8"><script type="module" src="page.js"></script>' });
      return route.fulfill({ status: 404 });
    });
    const page = await context.newPage();
    await page.goto(origin);
    await page.waitForFunction(() => globalThis.__benchReady === true);
    return { page, close: () => browser.close() };
  } catch (err) {
    await browser?.close();
    throw err;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
