// The test backend has one folder and one address, built into the host for it: the tier's files
// run side by side, so the files that serve it take turns. The turn is a socket name held while
// the file serves: the kernel lets it go when the process ends, however it ends.
import net from "node:net";
import { createHash } from "node:crypto";

export async function backendTurn(dataRoot) {
  const name = `\0lumivarrent-e2e-backend-${createHash("sha256").update(dataRoot).digest("hex").slice(0, 16)}`;
  for (;;) {
    const held = net.createServer();
    const taken = await new Promise((resolve, reject) => {
      held.once("error", (e) => (e.code === "EADDRINUSE" ? resolve(false) : reject(e)));
      held.listen(name, () => resolve(true));
    });
    if (taken) return () => new Promise((done) => held.close(() => done()));
    await new Promise((r) => setTimeout(r, 250));
  }
}
