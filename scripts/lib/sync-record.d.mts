export interface SyncRecordSeen {
  user: string | null;
  entries: number;
  characters: number;
  revision: number | null;
  journal: number;
  inLocalStorage: string[];
}
export function readSyncRecord(): Promise<SyncRecordSeen>;
