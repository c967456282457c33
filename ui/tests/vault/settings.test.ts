import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  PREFERENCES_KEY,
  THEME_KEY,
  applyTheme,
  configureSettingsStorage,
  defaultPreferences,
  followSystemTheme,
  loadPreferences,
  loadThemePreference,
  savePreferences,
  saveThemePreference,
} from "../../src/vault/settings";
import { testStorage } from "./fixtures";

function fakeColourScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() { return dark; },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", (q: string) => (q === "(prefers-color-scheme: dark)" ? query : { matches: false }));
  return { set(next: boolean) { dark = next; listeners.forEach((fn) => fn()); }, listeners };
}

beforeEach(() => {
  localStorage.clear();
  configureSettingsStorage(() => localStorage);
});
afterEach(() => vi.unstubAllGlobals());

describe("theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "system"],
    ["", "system"],
    [null, "system"],
  ])("a stored %j reads as %s", (text, expected) => {
    if (text !== null) localStorage.setItem(THEME_KEY, text);
    expect(loadThemePreference()).toBe(expected);
  });

  it("reads as system and ignores a failed write when storage refuses", () => {
    const s = testStorage();
    s.failReads = true;
    s.refuse = () => new Error("denied");
    configureSettingsStorage(() => s);
    expect(loadThemePreference()).toBe("system");
    expect(() => saveThemePreference("dark")).not.toThrow();
  });

  it("stores the bare text", () => {
    saveThemePreference("dark");
    expect(localStorage.getItem(THEME_KEY)).toBe("dark");
  });

  it("applies the resolved theme to the page root and follows the system while on system", () => {
    const scheme = fakeColourScheme(true);
    expect(applyTheme("system")).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(applyTheme("light")).toBe("light");
    const stop = followSystemTheme(() => applyTheme("system"));
    scheme.set(false);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    stop();
    expect(scheme.listeners.size).toBe(0);
    expect(applyTheme("dark")).toBe("dark");
  });

  it("resolves system to light when the system cannot be asked", () => {
    vi.stubGlobal("matchMedia", () => { throw new Error("no media queries"); });
    expect(applyTheme("system")).toBe("light");
  });
});

describe("preferences", () => {
  it.each([
    ["absent", null, {}],
    ["empty", "", {}],
    ["not JSON", "{nope", {}],
    ["JSON null", "null", {}],
    ["a list", "[true]", {}],
    ["only hoverPreview", '{"hoverPreview":false}', { hoverPreview: false }],
    ["a text lastGiftAt", '{"lastGiftAt":"soon","onboardingSeen":true}', { onboardingSeen: true }],
    ["a wrongly typed flag", '{"confirmDestructive":"no","lastGiftAt":12}', { lastGiftAt: 12 }],
    ["an unknown field", '{"newThing":{"a":1}}', { newThing: { a: 1 } }],
  ])("%s lays the stored fields over the defaults", (_label, text, over) => {
    if (text !== null) localStorage.setItem(PREFERENCES_KEY, text);
    expect(loadPreferences()).toEqual({ ...defaultPreferences, ...over });
  });

  it("answers a fresh copy each time and saves the whole record", () => {
    const a = loadPreferences();
    a.hoverPreview = false;
    expect(loadPreferences().hoverPreview).toBe(true);
    savePreferences({ ...a, lastGiftAt: 5 });
    expect(localStorage.getItem(PREFERENCES_KEY)).toBe('{"confirmDestructive":true,"hoverPreview":false,"onboardingSeen":false,"lastGiftAt":5}');
    expect(loadPreferences()).toEqual({ ...defaultPreferences, hoverPreview: false, lastGiftAt: 5 });
  });

  it("never changes the prototype from a stored __proto__ field", () => {
    localStorage.setItem(PREFERENCES_KEY, '{"__proto__":{"polluted":true}}');
    const prefs = loadPreferences();
    expect(Object.getPrototypeOf(prefs)).toBe(Object.prototype);
    expect((prefs as Record<string, unknown>).polluted).toBeUndefined();
  });
});
