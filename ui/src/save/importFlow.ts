// The main road into the program: a picked or dropped path becomes a SaveSummary.
import type { SaveSummary } from "../core/records";
import { toBytes } from "../host";

export const maxSaveBytes = 16_777_216;

export const openDialogOptions = {
  multiple: false,
  directory: false,
  filters: [
    // "main" and "" (no extension): a 3DS save manager names its save "main".
    { name: "Save Files", extensions: ["sav", "dsv", "dst", "bin", "dat", "srm", "main", ""] },
    { name: "All Files", extensions: ["*"] },
  ],
};

export const readFailedMessage = "Could not read that save file.";
export const pickerFailedMessage = "Could not open file picker.";

export function tooLargeMessage(size: number): string {
  return `That file is ${(size / 1_048_576).toFixed(1)} MB — too large to be a save. ROMs (.cci / .3ds) and cart dumps aren't save files. Use the decrypted save from JKSV / Checkpoint instead.`;
}

export interface ImportDeps {
  call: (cmd: string, args?: unknown) => Promise<unknown>;
  readSave: (path: string, bytes: Uint8Array) => SaveSummary;
}

export type ImportOutcome = { ok: true; save: SaveSummary } | { ok: false; error: string };

export async function importFromPath(path: string, deps: ImportDeps): Promise<ImportOutcome> {
  let size: number | undefined;
  try {
    const st = await deps.call("plugin:fs|stat", { path });
    const s = (st as { size?: unknown } | null)?.size;
    if (typeof s === "number") size = s;
  } catch {
    // The size is only a guard; the read below decides.
  }
  if (size !== undefined && size > maxSaveBytes) return { ok: false, error: tooLargeMessage(size) };
  return readWith(path, async () => toBytes(await deps.call("plugin:fs|read_file", { path })), deps.readSave);
}

// A file from the browser's own picker, where no host is present: the same limit, reader and
// messages as a path (the reader sees the file's name only).
export function importFromFile(file: Pick<File, "name" | "size" | "arrayBuffer">, readSave: ImportDeps["readSave"]): Promise<ImportOutcome> {
  if (file.size > maxSaveBytes) return Promise.resolve({ ok: false, error: tooLargeMessage(file.size) });
  return readWith(file.name, async () => new Uint8Array(await file.arrayBuffer()), readSave);
}

async function readWith(path: string, read: () => Promise<Uint8Array>, readSave: ImportDeps["readSave"]): Promise<ImportOutcome> {
  try {
    const bytes = await read();
    // A file that grew after its size was known is still refused before a reader sees it.
    if (bytes.byteLength > maxSaveBytes) return { ok: false, error: tooLargeMessage(bytes.byteLength) };
    return { ok: true, save: readSave(path, bytes) };
  } catch (err) {
    console.error("Failed to import save:", err);
    return { ok: false, error: readFailedMessage };
  }
}

// The dialog's answer names a file only when it is a text.
export async function pickPath(call: ImportDeps["call"]): Promise<{ path?: string; error?: string }> {
  try {
    const answer = await call("plugin:dialog|open", { options: openDialogOptions });
    return typeof answer === "string" ? { path: answer } : {};
  } catch (err) {
    console.error("Failed to open file picker:", err);
    return { error: pickerFailedMessage };
  }
}
