// The undo stack of the interface's own vault actions: whole-document snapshots, newest last.
import { useRef } from "preact/hooks";
import { saveVault, snapshotVault, type VaultDocument } from "../vault";
import type { Toast } from "./types";

export const undoLimit = 10;

export interface UndoSnapshot { data: VaultDocument; label: string }

export interface UndoStack {
  pushUndo(label: string): void;
  // The step just pushed stored nothing: its snapshot goes again, so Undo never offers it.
  dropUndo(): void;
  undoLastChange(): void;
  // For steps that write the vault without a snapshot (the gift claim, the cloud merge, the
  // pull after a trade, clearing): an older snapshot written back would take back what they
  // brought in, so none may be used after them.
  forgetUndoHistory(): void;
}

export interface UndoDeps { reloadVault: () => unknown; showToast: (t: Toast) => void }

// `deps` is read at each call, so the caller may swap its functions.
export function createUndoStack(deps: () => UndoDeps): UndoStack {
  let stack: UndoSnapshot[] = [];
  return {
    pushUndo(label) {
      stack.push({ data: snapshotVault(), label });
      while (stack.length > undoLimit) stack.shift();
    },
    dropUndo() {
      stack.pop();
    },
    undoLastChange() {
      const snap = stack.pop();
      if (!snap) {
        deps().showToast({ kind: "info", message: "Nothing to undo." });
        return;
      }
      const ok = saveVault(snap.data);
      deps().reloadVault();
      if (!ok) return; // the store's failure toast stays
      deps().showToast({ kind: "info", message: `Undid: ${snap.label}` });
    },
    forgetUndoHistory() {
      stack = [];
    },
  };
}

export function useUndoStack(reloadVault: () => unknown, showToast: (t: Toast) => void): UndoStack {
  const deps = useRef<UndoDeps>({ reloadVault, showToast });
  deps.current = { reloadVault, showToast };
  const api = useRef<UndoStack | null>(null);
  api.current ??= createUndoStack(() => deps.current);
  return api.current;
}
