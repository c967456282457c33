// Theme and preferences next to the vault in local storage. Nothing here reports a failure:
// unreadable values fall back to the defaults and failed writes are ignored.
import type { Preferences, ResolvedTheme, ThemePreference } from "./types";

export const THEME_KEY = "lumivarrent.theme";
export const PREFERENCES_KEY = "lumivarrent.prefs.v1";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export const defaultPreferences: Readonly<Preferences> = Object.freeze({
  confirmDestructive: true,
  hoverPreview: true,
  onboardingSeen: false,
  lastGiftAt: 0,
});

let storageSource: () => Storage | null = () => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

export function configureSettingsStorage(source: () => Storage | null): void {
  storageSource = source;
}

function read(key: string): string | null {
  try {
    return storageSource()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(key: string, text: string): void {
  try {
    storageSource()?.setItem(key, text);
  } catch {
    // Ignored by design: the interface goes on with the value it holds.
  }
}

export function loadThemePreference(): ThemePreference {
  const stored = read(THEME_KEY);
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "system";
}

export function saveThemePreference(preference: ThemePreference): void {
  write(THEME_KEY, preference);
}

function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === "function" && matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(preference: ThemePreference | string): ResolvedTheme {
  if (preference === "light" || preference === "dark") return preference;
  return systemPrefersDark() ? "dark" : "light";
}

export function applyTheme(preference: ThemePreference | string): ResolvedTheme {
  const theme = resolveTheme(preference);
  try {
    globalThis.document?.documentElement?.setAttribute("data-theme", theme);
  } catch {
    // No page root (outside a page): the resolved value is still answered.
  }
  return theme;
}

// Calls back on every change of the system's colour scheme; answers the clean-up.
export function followSystemTheme(onChange: () => void): () => void {
  try {
    if (typeof matchMedia !== "function") return () => {};
    const query = matchMedia(DARK_QUERY);
    const handler = () => onChange();
    query.addEventListener("change", handler);
    return () => query.removeEventListener("change", handler);
  } catch {
    return () => {};
  }
}

const expectedType: Record<string, "boolean" | "number"> = {
  confirmDestructive: "boolean",
  hoverPreview: "boolean",
  onboardingSeen: "boolean",
  lastGiftAt: "number",
};

// Stored fields are laid over the defaults; unknown fields are kept, and a known field of the
// wrong type keeps its default (a text `lastGiftAt` would otherwise stop the gift countdown).
export function loadPreferences(): Preferences {
  const prefs: Preferences = { ...defaultPreferences };
  const text = read(PREFERENCES_KEY);
  if (!text) return prefs;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return prefs;
  }
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return prefs;
  for (const [field, value] of Object.entries(stored)) {
    if (field === "__proto__") continue;
    const type = Object.hasOwn(expectedType, field) ? expectedType[field] : undefined;
    if (type === "number" ? typeof value === "number" && Number.isFinite(value) : !type || typeof value === type) {
      prefs[field] = value;
    }
  }
  return prefs;
}

export function savePreferences(preferences: Preferences): void {
  write(PREFERENCES_KEY, JSON.stringify(preferences));
}
