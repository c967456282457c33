// The keyboard table: one key-down listener on the window, installed once, reading the state
// as it is when the key arrives (a listener swapped after each render drops keys pressed in
// between).
import { useEffect, useRef } from "preact/hooks";
import type { AppView } from "../common/types";

export interface ShortcutState {
  // A question or prompt is waiting for its answer.
  questionOpen: boolean;
  settingsOpen: boolean;
  // Any other dialog (sign-in, gift, friends...).
  otherDialogOpen: boolean;
  moveMenuOpen: boolean;
  selectMode: boolean;
  filtersActive: boolean;
  currentView: AppView;
  vaultBoxCount: number;
  canCycleSaveBox: boolean;
  livingDexPages: number;
}

export type ShortcutAction =
  | "undo" | "closeDialog" | "closeMoveMenu" | "exitSelectMode" | "clearFilters" | "focusSearch"
  | "cycleVaultBox" | "cycleSaveBox" | "cycleLivingDexPage" | "selectStep";

export interface ShortcutKey { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; typing: boolean }

export interface Shortcut { action?: ShortcutAction; step?: number; prevent: boolean }

const none: Shortcut = { prevent: false };

export function shortcutFor(k: ShortcutKey, s: ShortcutState): Shortcut {
  const dialog = s.questionOpen || s.settingsOpen || s.otherDialogOpen;
  if (k.key === "Escape") {
    // The topmost dialog closes (a question answers Cancel), and only that.
    if (dialog) return { action: "closeDialog", prevent: true };
    if (s.moveMenuOpen) return { action: "closeMoveMenu", prevent: true };
    if (s.selectMode) return { action: "exitSelectMode", prevent: true };
    if (s.filtersActive) return { action: "clearFilters", prevent: true };
    return none;
  }
  // Behind a dialog only Escape acts: Ctrl+Z in its text field must not undo a vault change.
  if (dialog) return none;
  if ((k.ctrlKey || k.metaKey) && !k.shiftKey && (k.key === "z" || k.key === "Z")) return { action: "undo", prevent: true };
  if (k.typing) return none;
  if (k.key === "/") return { action: "focusSearch", prevent: true };
  if (k.key === "[" || k.key === "]") {
    const step = k.key === "[" ? -1 : 1;
    if (s.currentView === "vault" && s.vaultBoxCount > 1) return { action: "cycleVaultBox", step, prevent: true };
    if (s.currentView === "save" && s.canCycleSaveBox) return { action: "cycleSaveBox", step, prevent: true };
    if (s.currentView === "pokedex" && s.livingDexPages > 1) return { action: "cycleLivingDexPage", step, prevent: true };
    return { prevent: true };
  }
  if ((k.key === "ArrowLeft" || k.key === "ArrowRight") && (s.currentView === "save" || s.currentView === "vault")) {
    return { action: "selectStep", step: k.key === "ArrowLeft" ? -1 : 1, prevent: true };
  }
  return none;
}

export function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable === true;
}

// `run` answers whether the action applied; only then is the key's default prevented (an arrow
// with no card to select keeps its default).
export function useWindowShortcuts(state: ShortcutState, run: (action: ShortcutAction, step: number) => boolean | void): void {
  const latest = useRef({ state, run });
  latest.current = { state, run };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { state: s, run: act } = latest.current;
      const sc = shortcutFor({ key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, shiftKey: e.shiftKey, typing: isTyping(e.target) }, s);
      const applied = sc.action ? act(sc.action, sc.step ?? 0) !== false : true;
      if (sc.prevent && applied) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
