// Files the page hands to the user (a vault export, a share card). Inside the desktop host the
// host writes them into the download folder under a name that replaces nothing and says where;
// in a browser its own download takes them.
import { callHost, hasHostBridge } from "../host";

export type SavedDownload =
  // `shownAs`: where it landed, as the player reads it ("Downloads/x.json"); unknown in a browser.
  | { ok: true; shownAs?: string }
  | { ok: false; error: string };

export const saveFailedText = (error: string) => `Could not save the file: ${error}`;

// Offers a blob as a file download through a temporary object address, released right after.
export function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  try {
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    a.rel = "noopener";
    a.style.display = "none";
    document.body.appendChild(a);
    a.click();
    a.remove();
  } finally {
    // The click has handed the address to the download; it is not needed after this turn.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}

export async function saveDownload(fileName: string, blob: Blob): Promise<SavedDownload> {
  if (!hasHostBridge()) {
    downloadBlob(fileName, blob);
    return { ok: true };
  }
  try {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const answer = await callHost<{ name?: unknown; folder?: unknown } | null>("plugin:download|save", bytes, {
      headers: { "Lumi-File-Name": encodeURIComponent(fileName) },
    });
    const name = typeof answer?.name === "string" ? answer.name : fileName;
    const folder = typeof answer?.folder === "string" && answer.folder !== "" ? `${answer.folder}/` : "";
    return { ok: true, shownAs: folder + name };
  } catch (err) {
    console.error("Failed to save a download:", err);
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
}

export function saveTextDownload(fileName: string, text: string, type: string): Promise<SavedDownload> {
  return saveDownload(fileName, new Blob([text], { type }));
}

// "YYYY-MM-DD" of a moment, in UTC.
export function utcDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}
