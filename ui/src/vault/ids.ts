// Record identifiers shared by the vault and the backend rows (they are the rows' primary keys).

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

// The fallback form when the platform has no random UUIDs: "lm-" + time in base 36 + "-" +
// up to 8 random base-36 characters.
export function fallbackRecordId(nowMs: number, random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 8; i++) tail += BASE36[Math.floor(random() * 36) % 36];
  return `lm-${Math.floor(nowMs).toString(36)}-${tail}`;
}

export function platformRecordId(nowMs: number): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === "function") {
    try {
      return c.randomUUID();
    } catch {
      // randomUUID exists but refuses outside a secure context: use the fallback.
    }
  }
  return fallbackRecordId(nowMs);
}
