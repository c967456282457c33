// The backend's own secrets, generated on first start and kept beside the cluster, readable by
// the backend's user only. Nothing here is built in.
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, writeFileSync, chmodSync, statSync } from "node:fs";
import path from "node:path";

export interface Secrets {
  jwtSecret: string;
  publishableKey: string;
  // Login passwords of the cluster's superuser and of the two roles the server logs in as.
  superuserPassword: string;
  authenticatorPassword: string;
  authAdminPassword: string;
}

const token = (bytes: number) => randomBytes(bytes).toString("base64url");

// A publishable key has the hosted service's form: "sb_publishable_" and 31 more characters.
function newPublishableKey(): string {
  return "sb_publishable_" + token(24).slice(0, 31);
}

export function loadOrCreateSecrets(dataRoot: string): Secrets {
  const file = path.join(dataRoot, "secrets.json");
  if (existsSync(file)) {
    const mode = statSync(file).mode & 0o777;
    if (mode & 0o077) chmodSync(file, 0o600);
    return JSON.parse(readFileSync(file, "utf8")) as Secrets;
  }
  const secrets: Secrets = {
    jwtSecret: token(48),
    publishableKey: newPublishableKey(),
    superuserPassword: token(24),
    authenticatorPassword: token(24),
    authAdminPassword: token(24),
  };
  writeFileSync(file, JSON.stringify(secrets, null, 2) + "\n", { mode: 0o600, flag: "wx" });
  return secrets;
}
