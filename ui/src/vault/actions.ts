// Every change the user makes to the vault from the interface: push an undo snapshot, make the
// store calls, re-read the vault once, show one toast. The handlers read the interface's state
// when they run (never a copy from an earlier render), so a key press or a click that follows
// a change at once acts on the change.
import type { SaveSummary } from "../core/records";
import { boxName, relativeTime, type SlotCard } from "../cards/cards";
import { selectionKey, type SelectionKey } from "../cards/slots";
import type { AppView, ShowToast } from "../common/types";
import { saveFailedText, saveTextDownload, utcDate, type SavedDownload } from "../common/download";
import { afterNextPaint } from "../common/progressive";
import {
  addManyToVault,
  addToVault,
  createBox,
  deleteBox,
  exportVault,
  importVault,
  markTransferred,
  moveManyToBox,
  moveToBox,
  removeFromVault,
  removeManyFromVault,
  renameBox,
} from "./store";
import type { AddResult, ImportMode, VaultBox, VaultDocument, VaultSource } from "./types";
import { vaultTexts as T } from "./texts";

// A vault file larger than this is no export of ours; reading it whole could exhaust the page.
export const maxVaultFileBytes = 64 * 1024 * 1024;

export interface VaultActionState {
  loadedSave: SaveSummary | undefined;
  currentView: AppView;
  saveBoxIndex: number;
  vaultDocument: VaultDocument;
  currentVaultBoxId: string;
  visibleSlots: readonly SlotCard[];
  selectedKeys: ReadonlySet<SelectionKey>;
  confirmDestructive: boolean;
  draggingEntryId: string | undefined;
  dragOverBoxId: string | undefined;
  // The slot the detail panel shows.
  selectedSlotId?: number;
}

export interface VaultActionEffects {
  pushUndo(label: string): void;
  dropUndo(): void;
  reloadVault(): VaultDocument;
  setCurrentVaultBoxId(id: string): void;
  showToast: ShowToast;
  ask(question: string): Promise<boolean>;
  promptText(label: string, initial: string): Promise<string | null>;
  exitSelectMode(): void;
  setMoveMenuOpen(open: boolean): void;
  setDraggingEntryId(id: string | undefined): void;
  setDragOverBoxId(id: string | undefined): void;
  download?(fileName: string, text: string, type: string): Promise<SavedDownload>;
  now?(): number;
  // While signed in: how many pending trades hold any of these entries (null when unknown).
  tradesHolding?(entryIds: string[]): Promise<number | null>;
  // The Import control shows that a file is being imported, from its choice to the toast.
  setVaultImportBusy?(busy: boolean): void;
  // "Remove from Vault" on this entry (or the select bar's "Remove", for `selectionRemoval`)
  // shows that its check runs, from the click to the question.
  setRemovalChecking?(entryId: string, checking: boolean): void;
  // Resolves once what is rendered now is on screen.
  afterPaint?(): Promise<void>;
}

// The removal of the ticked creatures, where a single one is named by its entry's id.
export const selectionRemoval = ":selection";

export interface VaultActions {
  addSlotToVault(card: SlotCard, send: boolean): void;
  removeVaultEntry(entryId: string, name: string | undefined): Promise<void>;
  moveVaultEntry(entryId: string, boxId: string): void;
  promptCreateBox(): Promise<void>;
  promptRenameBox(): Promise<void>;
  confirmDeleteBox(): Promise<void>;
  exportVaultFile(): Promise<void>;
  importVaultFile(file: Blob): Promise<void>;
  selectAllVisible(): ReadonlySet<SelectionKey>;
  bulkAddToVault(): void;
  bulkRemoveFromVault(): Promise<void>;
  bulkMoveToBox(boxId: string): void;
  cycleVaultBox(step: number): void;
  startEntryDrag(entryId: string): void;
  dragOverBox(boxId: string): boolean;
  leaveBox(boxId: string): void;
  dropOnBox(boxId: string): void;
  endEntryDrag(): void;
}

// Whatever the store hands over, the interface works on lists of objects.
export function boxesOf(doc: VaultDocument | null | undefined): VaultBox[] {
  const b = (doc as { boxes?: unknown } | null | undefined)?.boxes;
  return Array.isArray(b) ? (b.filter((x) => typeof x === "object" && x !== null) as VaultBox[]) : [];
}

function entriesOf(doc: VaultDocument | null | undefined): { id?: unknown; boxId?: unknown }[] {
  const e = (doc as { entries?: unknown } | null | undefined)?.entries;
  return Array.isArray(e) ? e.filter((x) => typeof x === "object" && x !== null) : [];
}

// Where a creature copied from the loaded save came from: its place in the save, whatever the
// grid's order.
export function vaultSourceFor(save: SaveSummary, card: SlotCard, saveBoxIndex: number): VaultSource {
  const party = card.collectionMode === "party";
  return {
    fileName: save.fileName,
    gameName: save.gameName,
    trainerName: save.trainerName,
    trainerId: save.trainerId,
    slotType: party ? "party" : "box",
    boxIndex: party ? null : saveBoxIndex,
    slotId: card.id,
  } as VaultSource;
}

function currentBox(s: VaultActionState): VaultBox | undefined {
  const boxes = boxesOf(s.vaultDocument);
  return boxes.find((b) => b.id === s.currentVaultBoxId) ?? boxes[0];
}

// Where the player is: what a removal's question is about.
const focusOf = (s: VaultActionState) => [s.currentView, s.currentVaultBoxId, s.selectedSlotId, s.selectedKeys] as const;

// While a removal waited for the service the player went elsewhere (another view, box, creature
// or selection) or the creatures left the vault: its question would no longer be about what is
// shown, so it is not asked.
function movedOn(clicked: ReturnType<typeof focusOf>, now: VaultActionState, entryIds: readonly string[]): boolean {
  if (focusOf(now).some((v, i) => v !== clicked[i])) return true;
  const held = new Set(entriesOf(now.vaultDocument).map((e) => e.id));
  return entryIds.some((id) => !held.has(id));
}

function tickedVisible(s: VaultActionState): SlotCard[] {
  return s.visibleSlots.filter((c) => {
    const k = selectionKey(c, s.saveBoxIndex);
    return k !== undefined && s.selectedKeys.has(k);
  });
}

export function createVaultActions(get: () => VaultActionState, fx: VaultActionEffects): VaultActions {
  const targetBoxId = (s: VaultActionState) =>
    s.currentView === "vault" ? s.currentVaultBoxId : boxesOf(s.vaultDocument)[0]?.id;
  const boxNameIn = (doc: VaultDocument, id: string, missing: string) =>
    boxName(boxesOf(doc).find((b) => b.id === id)) ?? missing;

  // The undo step goes with the change only when the change was stored.
  const withUndo = <R>(label: string, change: () => R, stored: (r: R) => boolean): R => {
    fx.pushUndo(label);
    const r = change();
    if (!stored(r)) fx.dropUndo();
    return r;
  };

  const moveVaultEntry = (entryId: string, boxId: string) => {
    if (!withUndo(T.undoMoveOne, () => moveToBox(entryId, boxId), (moved) => moved !== null)) return;
    const doc = fx.reloadVault();
    fx.showToast({ kind: "info", message: T.movedOne(boxNameIn(doc, boxId, "box")) });
    fx.setMoveMenuOpen(false);
  };

  const removing = new Set<string>();
  const removeOne = async (entryId: string, name: string | undefined) => {
    // A creature in a pending trade is never removed without a word, whatever the preference.
    // When the check got no answer the removal goes on as for no trade, its question (if the
    // preference asks one) saying that it could not check.
    const clicked = focusOf(get());
    if (movedOn(clicked, get(), [entryId])) return;
    let traded: number | null = 0;
    if (fx.tradesHolding) {
      fx.setRemovalChecking?.(entryId, true);
      try {
        traded = await fx.tradesHolding([entryId]);
      } finally {
        fx.setRemovalChecking?.(entryId, false);
      }
    }
    if (movedOn(clicked, get(), [entryId])) return;
    if (traded !== null && traded > 0) {
      if (!(await fx.ask(T.askRemoveTraded(name || "This Pokémon")))) return;
    } else if (get().confirmDestructive) {
      const question = traded === null ? T.askRemoveUnchecked(name || "this Pokémon") : T.askRemoveOne(name || "this Pokémon");
      if (!(await fx.ask(question))) return;
    }
    const ok = withUndo(`Remove ${name || "Pokémon"}`, () => removeFromVault(entryId), (removed) => removed);
    fx.reloadVault();
    if (!ok) return;
    fx.showToast({ kind: "removed", message: `${name || "Pokémon"} removed from vault.` });
  };

  return {
    addSlotToVault(card, send) {
      const s = get();
      if (!s.loadedSave || !card.monRef) return;
      const name = card.name || "Pokémon";
      fx.pushUndo(`${send ? "Send" : "Add"} ${name}`);
      const result: AddResult = addToVault(card.monRef, vaultSourceFor(s.loadedSave, card, s.saveBoxIndex), targetBoxId(s));
      if (result.status === "added") {
        const marked = send ? markTransferred(result.entry.id, true) : true;
        const doc = fx.reloadVault();
        if (!marked) return;
        const box = boxNameIn(doc, result.entry.boxId, "vault");
        fx.showToast({ kind: "added", message: send ? T.sent(name, box) : T.added(name, box) });
      } else if (result.status === "duplicate") {
        if (send) {
          const marked = markTransferred(result.existing.id, true);
          if (!marked) fx.dropUndo();
          fx.reloadVault();
          if (!marked) return;
          fx.showToast({ kind: "added", message: T.markedTransferred(name) });
        } else {
          fx.dropUndo();
          fx.showToast({ kind: "duplicate", message: T.alreadyInVault(name, relativeTime(result.existing.addedAt)) });
        }
      } else {
        // "failed": the store has already said why; no success toast may replace it.
        fx.dropUndo();
      }
    },

    async removeVaultEntry(entryId, name) {
      // One removal of a creature at a time: a press while its check or question is open would
      // ask again about a creature the first answer may already have removed.
      if (removing.has(entryId)) return;
      removing.add(entryId);
      try {
        await removeOne(entryId, name);
      } finally {
        removing.delete(entryId);
      }
    },

    moveVaultEntry,

    async promptCreateBox() {
      const count = boxesOf(get().vaultDocument).length;
      const answer = await fx.promptText("New box name:", `Box ${count + 1}`);
      if (answer === null) return;
      const box = withUndo("Create box", () => createBox(answer), (made) => made !== null);
      fx.reloadVault();
      if (box) fx.setCurrentVaultBoxId(box.id);
    },

    async promptRenameBox() {
      const box = currentBox(get());
      if (!box) return;
      const old = boxName(box) ?? "";
      const answer = await fx.promptText("Rename box:", old);
      if (answer === null) return;
      withUndo(`Rename ${old}`, () => renameBox(box.id, answer), (renamed) => renamed !== null);
      fx.reloadVault();
    },

    async confirmDeleteBox() {
      const s = get();
      const box = currentBox(s);
      if (!box) return;
      const boxes = boxesOf(s.vaultDocument);
      if (boxes.length <= 1) {
        fx.showToast({ kind: "info", message: "Can't delete the last box." });
        return;
      }
      const name = boxName(box) ?? "";
      const n = entriesOf(s.vaultDocument).filter((e) => e.boxId === box.id).length;
      // The entries go to the first box that remains; the question names it.
      const heir = boxName(boxes.find((b) => b.id !== box.id)) ?? "the first box";
      if (!(await fx.ask(T.askDeleteBox(name, n, heir)))) return;
      const r = withUndo(`Delete ${name}`, () => deleteBox(box.id), (deleted) => deleted.ok);
      fx.reloadVault();
      if (!r.ok) return;
      fx.setCurrentVaultBoxId(r.fallbackBoxId);
      fx.showToast({ kind: "removed", message: "Box deleted." });
    },

    async exportVaultFile() {
      const now = fx.now?.() ?? Date.now();
      const r = await (fx.download ?? saveTextDownload)(`lumivarrent-${utcDate(now)}.json`, exportVault(), "application/json");
      fx.showToast(r.ok ? { kind: "info", message: T.exported(r.shownAs) } : { kind: "duplicate", message: saveFailedText(r.error) });
    },

    async importVaultFile(file) {
      const unreadable = () => fx.showToast({ kind: "duplicate", message: "Could not read the file." });
      if (file.size > maxVaultFileBytes) {
        unreadable();
        return;
      }
      fx.setVaultImportBusy?.(true);
      try {
        const hasEntries = entriesOf(get().vaultDocument).length > 0;
        const mode: ImportMode = hasEntries && !(await fx.ask(T.askImportMode)) ? "merge" : "replace";
        const text = await file.text();
        // Reading, storing and re-reading a large file hold the page for seconds: the busy
        // control is on screen before they start.
        await (fx.afterPaint ?? afterNextPaint)();
        // A merge that brings nothing new stores the vault as it was: nothing to undo either.
        const r = withUndo(`Import (${mode})`, () => importVault(text, mode),
          (res) => res.ok && (mode === "replace" || res.addedBoxes + res.addedEntries > 0));
        if (!r.ok) {
          fx.showToast({ kind: "duplicate", message: r.error || "Import failed." });
          return;
        }
        fx.reloadVault();
        fx.showToast({ kind: "added", message: T.imported(r.addedEntries, r.addedBoxes) });
      } catch (err) {
        console.error("Failed to import vault:", err);
        unreadable();
      } finally {
        fx.setVaultImportBusy?.(false);
      }
    },

    selectAllVisible() {
      const s = get();
      const keys = new Set<SelectionKey>();
      for (const c of s.visibleSlots) {
        const k = selectionKey(c, s.saveBoxIndex);
        if (k) keys.add(k);
      }
      return keys;
    },

    bulkAddToVault() {
      const s = get();
      if (!s.loadedSave) return;
      const ticked = tickedVisible(s).filter((c) => c.source === "live" && c.monRef);
      if (ticked.length === 0) return;
      const save = s.loadedSave;
      const { added, duplicates: dupes, failed } = withUndo(`Add ${ticked.length} Pokémon`, () => addManyToVault(
        ticked.map((card) => ({ creature: card.monRef!, source: vaultSourceFor(save, card, s.saveBoxIndex) })),
        targetBoxId(s),
      ), (r) => r.added > 0 && !r.failed);
      fx.reloadVault();
      fx.exitSelectMode();
      if (failed) return; // the store's failure toast stays
      fx.showToast({
        kind: added > 0 ? "added" : "duplicate",
        message: dupes > 0 ? `Added ${added} · ${dupes} already in vault.` : `Added ${added} Pokémon to vault.`,
      });
    },

    async bulkRemoveFromVault() {
      const ids = tickedVisible(get()).map((c) => c.vaultId).filter((id): id is string => !!id);
      // One at a time, as for a single creature: the bar's control shows its check meanwhile.
      if (ids.length === 0 || removing.has(selectionRemoval)) return;
      removing.add(selectionRemoval);
      try {
        const clicked = focusOf(get());
        let traded: number | null = 0;
        if (fx.tradesHolding) {
          fx.setRemovalChecking?.(selectionRemoval, true);
          try {
            traded = await fx.tradesHolding(ids);
          } finally {
            fx.setRemovalChecking?.(selectionRemoval, false);
          }
        }
        if (movedOn(clicked, get(), ids)) return;
        if (!(await fx.ask(T.askRemoveMany(ids.length, traded)))) return;
        const ok = withUndo(`Remove ${ids.length} Pokémon`, () => removeManyFromVault(ids), (removed) => removed);
        fx.reloadVault();
        fx.exitSelectMode();
        if (ok) fx.showToast({ kind: "removed", message: `Removed ${ids.length} Pokémon.` });
      } finally {
        removing.delete(selectionRemoval);
      }
    },

    bulkMoveToBox(boxId) {
      const s = get();
      const ids = tickedVisible(s).map((c) => c.vaultId).filter((id): id is string => !!id);
      if (ids.length === 0) return;
      const moved = withUndo(`Move ${ids.length} Pokémon`, () => moveManyToBox(ids, boxId), (n) => n > 0);
      const doc = fx.reloadVault();
      fx.exitSelectMode();
      // Nothing moved: the box is gone, or the store has said why the write failed.
      if (moved === 0) return;
      fx.showToast({ kind: "info", message: `Moved ${moved} to ${boxNameIn(doc, boxId, "box")}.` });
    },

    cycleVaultBox(step) {
      const s = get();
      const boxes = boxesOf(s.vaultDocument);
      if (boxes.length === 0) return;
      const i = boxes.findIndex((b) => b.id === s.currentVaultBoxId);
      fx.setCurrentVaultBoxId(boxes[(((i + step) % boxes.length) + boxes.length) % boxes.length].id);
    },

    startEntryDrag(entryId) {
      fx.setDraggingEntryId(entryId);
    },
    dragOverBox(boxId) {
      if (!get().draggingEntryId) return false;
      fx.setDragOverBoxId(boxId);
      return true;
    },
    leaveBox(boxId) {
      if (get().dragOverBoxId === boxId) fx.setDragOverBoxId(undefined);
    },
    dropOnBox(boxId) {
      const s = get();
      const entry = s.draggingEntryId;
      const current = currentBox(s);
      if (entry && boxId !== current?.id) moveVaultEntry(entry, boxId);
      fx.setDraggingEntryId(undefined);
      fx.setDragOverBoxId(undefined);
    },
    endEntryDrag() {
      fx.setDraggingEntryId(undefined);
      fx.setDragOverBoxId(undefined);
    },
  };
}
