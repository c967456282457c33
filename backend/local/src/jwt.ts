// HS256 JSON web tokens, as the hosted auth service issues them.
import { createHmac, timingSafeEqual } from "node:crypto";

export type Claims = Record<string, unknown> & { exp?: number; sub?: string; role?: string; session_id?: string };

const b64 = (data: string | Buffer) => Buffer.from(data).toString("base64url");

export function signJwt(claims: Claims, secret: string): string {
  const head = b64(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = b64(JSON.stringify(claims));
  const sig = createHmac("sha256", secret).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${sig}`;
}

export class JwtError extends Error {
  constructor(message: string, readonly expired = false) { super(message); }
}

export function verifyJwt(token: string, secret: string, now = Date.now() / 1000): Claims {
  const parts = token.split(".");
  if (parts.length !== 3) throw new JwtError(`Expected 3 parts in JWT; got ${parts.length}`);
  const [head, body, sig] = parts;
  let header: { alg?: string };
  let claims: Claims;
  try {
    header = JSON.parse(Buffer.from(head, "base64url").toString("utf8"));
    claims = JSON.parse(Buffer.from(body, "base64url").toString("utf8"));
  } catch {
    throw new JwtError("JWT cryptographic operation failed");
  }
  if (header.alg !== "HS256") throw new JwtError("JWT cryptographic operation failed");
  const want = createHmac("sha256", secret).update(`${head}.${body}`).digest();
  const got = Buffer.from(sig, "base64url");
  if (got.length !== want.length || !timingSafeEqual(got, want)) throw new JwtError("JWT cryptographic operation failed");
  if (typeof claims !== "object" || claims === null || Array.isArray(claims)) throw new JwtError("JWT cryptographic operation failed");
  if (typeof claims.exp === "number" && claims.exp <= now) throw new JwtError("JWT expired", true);
  return claims;
}
