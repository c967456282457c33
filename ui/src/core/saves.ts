// Save import through core.wasm: the file's bytes are copied into WebAssembly memory once and
// the core answers with the SaveSummary as JSON text.
import { readText, requireCore, withCString } from "./module";
import type { SaveSummary } from "./records";

export function readSaveFile(path: string, bytes: Uint8Array): SaveSummary {
  const m = requireCore();
  const ptr = m._malloc(Math.max(bytes.length, 1));
  try {
    m.HEAPU8.set(bytes, ptr);
    const json = withCString(path, (pathPtr) => readText(m._lumi_read_save(pathPtr, ptr, bytes.length), m._lumi_last_save_length()));
    return JSON.parse(json) as SaveSummary;
  } finally {
    m._free(ptr);
  }
}

// Separators of the locale's number format; English ones when the locale gives none.
export function numberSeparators(locale?: string): { group: string; decimal: string } {
  let group = ",";
  let decimal = ".";
  try {
    for (const part of new Intl.NumberFormat(locale).formatToParts(1234567.5)) {
      if (part.type === "group") group = part.value;
      else if (part.type === "decimal") decimal = part.value;
    }
  } catch {
    // An unknown locale tag keeps the English separators.
  }
  return { group, decimal };
}

// The separators the core writes its status texts with; the page writes its own counts with
// them too, so that a figure reads alike in both.
let separators: { group: string; decimal: string } | null = null;

// Status texts group digits the user's way; loadCore calls this once.
export function setNumberFormatFromLocale(locale?: string): void {
  const chosen = numberSeparators(locale);
  const m = requireCore();
  withCString(chosen.group, (g) => withCString(chosen.decimal, (d) => m._lumi_set_number_format(g, d)));
  separators = chosen;
}

// English groups every number in threes; its separator is then swapped for the locale's.
const inThrees = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

// A whole count as the core writes one: digits in threes with the locale's group separator,
// also where the locale's own format would not group them.
export function formatCount(n: number): string {
  separators ??= numberSeparators();
  return inThrees.format(Math.trunc(n)).replaceAll(",", separators.group);
}
