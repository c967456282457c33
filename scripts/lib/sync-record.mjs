// Run in the page (Playwright's evaluate, or a driver's script as `(${readSyncRecord})()`): what
// the device keeps of its sync record in IndexedDB, and whether any of it is still in local storage.
export async function readSyncRecord() {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open("lumivarrent", 1);
    r.onupgradeneeded = () => r.result.createObjectStore("sync");
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  try {
    const store = db.transaction("sync", "readonly").objectStore("sync");
    const get = (q) => new Promise((resolve, reject) => { q.onsuccess = () => resolve(q.result); q.onerror = () => reject(q.error); });
    const [keys, values] = await Promise.all([get(store.getAllKeys()), get(store.getAll())]);
    const state = values[keys.indexOf("lumivarrent.sync.v1")];
    return {
      user: state?.user ?? null,
      entries: state ? Object.keys(state.entries).length : 0,
      characters: state ? JSON.stringify(state).length : 0,
      revision: state?.revision ?? null,
      journal: keys.filter((k) => String(k).startsWith("lumivarrent.sync.v1.journal")).length,
      // Values of rows whose last request got no answer start with "?".
      uncertain: state ? [...Object.values(state.entries), ...Object.values(state.boxes)].filter((v) => String(v).startsWith("?")).length : 0,
      inLocalStorage: Object.keys(localStorage).filter((k) => k.startsWith("lumivarrent.sync.v1") && k !== "lumivarrent.sync.v1.aside"),
    };
  } finally {
    db.close();
  }
}
