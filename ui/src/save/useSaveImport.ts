// The save import road: the dialog, window file drops and what the last import gave.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { readSaveFile } from "../core/saves";
import type { SaveSummary } from "../core/records";
import { callHost, hasHostBridge, hostEventPrefix, listenHost } from "../host";
import { importFromFile, importFromPath, pickPath, type ImportOutcome } from "./importFlow";

export interface SaveImport {
  loadedSave: SaveSummary | undefined;
  importBusy: boolean;
  importError: string | undefined;
  dropActive: boolean;
  setDropActive(active: boolean): void;
  importSaveFromPath(path: string): Promise<void>;
  pickSaveFile(): Promise<void>;
}

export function useSaveImport(): SaveImport {
  const [loadedSave, setLoadedSave] = useState<SaveSummary | undefined>(undefined);
  const [importBusy, setImportBusy] = useState(false);
  const [importError, setImportError] = useState<string | undefined>(undefined);
  const [dropActive, setDropActive] = useState(false);
  const importSeq = useRef(0);
  const importsRunning = useRef(0);

  const runImport = useCallback(async (load: () => Promise<ImportOutcome>) => {
    const seq = ++importSeq.current;
    importsRunning.current++;
    setImportError(undefined);
    setImportBusy(true);
    try {
      const outcome = await load();
      // Of overlapping imports (a drop during a dialog import) the one started last wins.
      if (seq !== importSeq.current) return;
      if (outcome.ok) setLoadedSave(outcome.save);
      else setImportError(outcome.error);
    } finally {
      if (--importsRunning.current === 0) setImportBusy(false);
    }
  }, []);

  const importSaveFromPath = useCallback(
    (path: string) => runImport(() => importFromPath(path, { call: callHost, readSave: readSaveFile })),
    [runImport],
  );

  const pickSaveFile = useCallback(async () => {
    setImportError(undefined);
    if (!hasHostBridge()) {
      const file = await pickBrowserFile();
      if (file) await runImport(() => importFromFile(file, readSaveFile));
      return;
    }
    const picked = await pickPath(callHost);
    if (picked.error) setImportError(picked.error);
    else if (picked.path !== undefined) await importSaveFromPath(picked.path);
  }, [runImport, importSaveFromPath]);

  return { loadedSave, importBusy, importError, dropActive, setDropActive, importSaveFromPath, pickSaveFile };
}

// The browser's own file picker, for the page served without the host. Every file is offered:
// a 3DS save named "main" has no extension to filter by. Cancelling answers nothing.
function pickBrowserFile(): Promise<File | undefined> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.addEventListener("change", () => resolve(input.files?.[0] ?? undefined), { once: true });
    input.addEventListener("cancel", () => resolve(undefined), { once: true });
    input.click();
  });
}

// Window file drops, inside the desktop host only; the first dropped path is imported.
export function useWindowFileDrops(importSaveFromPath: (path: string) => Promise<void>, setDropActive: (b: boolean) => void): void {
  const importRef = useRef(importSaveFromPath);
  importRef.current = importSaveFromPath;
  useEffect(() => {
    if (!hasHostBridge()) return;
    let alive = true;
    const stops: (() => void)[] = [];
    const prefix = hostEventPrefix();
    const on = (name: string, fn: (payload: unknown) => void) =>
      listenHost(prefix + name, (e) => fn(e?.payload)).then((stop) => {
        if (alive) stops.push(stop); else stop();
      });
    Promise.all([
      on("drag-enter", () => setDropActive(true)),
      on("drag-over", () => setDropActive(true)),
      on("drag-leave", () => setDropActive(false)),
      on("drag-drop", (payload) => {
        setDropActive(false);
        const paths = (payload as { paths?: unknown } | null)?.paths;
        const first = Array.isArray(paths) ? paths[0] : undefined;
        if (typeof first === "string") void importRef.current(first);
      }),
    ]).catch((err) => console.error("Failed to register drag-drop:", err));
    return () => {
      alive = false;
      for (const stop of stops) stop();
    };
  }, []);
}
