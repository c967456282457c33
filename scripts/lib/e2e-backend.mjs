// Prints "PORT KEY" for the end-to-end tests' local backend in the folder given: its publishable
// key (made once, kept in the folder, so the page built for it stays valid across runs) and a
// port that is free now (the one used last time when it still is).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { loadOrCreateSecrets } from "../../backend/local/dist/src/secrets.js";

const dir = path.resolve(process.argv[2]);
mkdirSync(dir, { recursive: true, mode: 0o711 });
const portFile = path.join(dir, "e2e-port");
const listen = (port) => new Promise((resolve) => {
  const s = createServer();
  s.once("error", () => resolve(0));
  s.listen(port, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
});
let last = 0;
try { last = Number(readFileSync(portFile, "utf8")) || 0; } catch { /* first run */ }
let port = last ? await listen(last) : 0;
if (!port) port = await listen(0);
writeFileSync(portFile, String(port));
console.log(`${port} ${loadOrCreateSecrets(dir).publishableKey}`);
