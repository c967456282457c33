// The sync record's database in memory, kept across a test's restarts of the page, with
// refusals on demand: a write refused changes nothing, as a transaction that aborts.
import { SYNC_JOURNAL_KEY, type RecordDatabase } from "../../src/cloud/stored";

export class RecordDouble implements RecordDatabase {
  rows = new Map<string, unknown>();
  refuse: ((puts: ReadonlyMap<string, unknown>) => Error | undefined) | null = null;
  async readAll() {
    return structuredClone(this.rows);
  }
  write(puts: ReadonlyMap<string, unknown>, deletes: readonly string[], dropJournal = false) {
    const refused = this.refuse?.(puts);
    if (refused) return Promise.reject(refused);
    if (dropJournal) for (const k of [...this.rows.keys()]) if (k.startsWith(SYNC_JOURNAL_KEY)) this.rows.delete(k);
    for (const k of deletes) this.rows.delete(k);
    for (const [k, v] of puts) this.rows.set(k, structuredClone(v));
    return Promise.resolve();
  }
}

export const quotaRefusal = () => new DOMException("The quota has been exceeded.", "QuotaExceededError");
