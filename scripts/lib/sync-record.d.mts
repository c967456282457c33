export interface SyncRecordSeen {
  user: string | null;
  entries: number;
  characters: number;
  revision: number | null;
  journal: number;
  // Rows whose last request got no answer: either state may be the cloud's.
  uncertain: number;
  inLocalStorage: string[];
}
export function readSyncRecord(): Promise<SyncRecordSeen>;
