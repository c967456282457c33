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

export function downloadText(fileName: string, text: string, type: string): void {
  downloadBlob(fileName, new Blob([text], { type }));
}

// "YYYY-MM-DD" of a moment, in UTC.
export function utcDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}
