// What the scripts that drive the built interface in Chromium share: ui/dist served on a free
// local port under the app's content security policy, and the browser launched as the tests do.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, resolve } from "node:path";

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm", ".svg": "image/svg+xml", ".png": "image/png" };

// Serves the files below `dist` (index.html for a folder; 404 for anything else or outside it)
// with `csp`; answers the server and the page's URL.
export async function serveDist(dist, csp) {
  const server = createServer(async (req, res) => {
    let path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path.endsWith("/")) path += "index.html";
    const file = resolve(dist, "." + path);
    const ok = file.startsWith(dist) && (await stat(file).then((s) => s.isFile(), () => false));
    if (!ok) { res.writeHead(404).end(); return; }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream", "content-security-policy": csp });
    createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// Debian's Chromium (LUMI_CHROMIUM overrides), never a downloaded one; `chromium` is
// playwright-core's, resolved by the caller from ui/.
export function launchChromium(chromium) {
  return chromium.launch({
    executablePath: process.env.LUMI_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
}
