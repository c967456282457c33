// Offers a text as a file download through a temporary object address, released right after.
export function downloadText(fileName: string, text: string, type: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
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

// "YYYY-MM-DD" of a moment, in UTC.
export function utcDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}
