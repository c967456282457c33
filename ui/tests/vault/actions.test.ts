// The vault handlers over the real store (in-memory storage), with the undo stack of the
// interface and answers to their questions given by the test.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { liveCard, type SlotCard } from "../../src/cards/cards";
import { buildVaultSlots, selectionKey } from "../../src/cards/slots";
import type { SaveSummary } from "../../src/core/records";
import { createVaultActions, maxVaultFileBytes, selectionRemoval, type VaultActionState } from "../../src/vault/actions";
import { MSG_IMPORT_TOO_LARGE, MSG_MERGE_TOO_LARGE, VAULT_KEY, clearVault, exportVault, loadVault } from "../../src/vault/store";
import { createUndoStack, type UndoStack } from "../../src/app/undo";
import type { Toast } from "../../src/common/types";
import type { SavedDownload } from "../../src/common/download";
import { loadCoreForTests } from "../helpers/core";
import { boxMon, freshStore, quotaError } from "./fixtures";

beforeAll(loadCoreForTests);

const save = {
  fileName: "emerald.sav", gameName: "Pokemon Emerald", trainerName: "ASH", trainerId: 12345, generation: 3,
} as unknown as SaveSummary;

interface Harness {
  state: VaultActionState;
  toasts: Toast[];
  questions: string[];
  prompts: [string, string][];
  // An answer still to come is a promise.
  answers: (boolean | string | null | Promise<boolean>)[];
  undo: UndoStack;
  labels: string[];
  downloads: { name: string; text: string }[];
  // What the host answers for the next download; none answers a browser's "ok".
  saveAnswer?: SavedDownload;
  // The entries pending trades hold; none: no account.
  inTrades?: string[];
  // In place of that, the check's own answer (null: it got none in time).
  tradeCheck?: (ids: string[]) => Promise<number | null>;
  // The busy control's states in order, and what was stored when the page was let paint.
  busy: boolean[];
  // The entry "Remove from Vault" shows as checking, after each change.
  checking: (string | undefined)[];
  paints: { busy: boolean | undefined; entries: number }[];
  actions: ReturnType<typeof createVaultActions>;
  undoLast(): void;
  forget(): void;
}

// The same stack rules as the interface's: snapshot before the store calls, newest 10 kept.
function harness(): Harness {
  const h = {
    state: {
      loadedSave: save, currentView: "save", saveBoxIndex: 0, vaultDocument: loadVault(), currentVaultBoxId: "",
      visibleSlots: [], selectedKeys: new Set(), confirmDestructive: true, draggingEntryId: undefined, dragOverBoxId: undefined,
    } as VaultActionState,
    toasts: [] as Toast[], questions: [] as string[], prompts: [] as [string, string][], answers: [] as Harness["answers"],
    labels: [] as string[], downloads: [] as { name: string; text: string }[], busy: [] as boolean[], checking: [] as Harness["checking"], paints: [] as Harness["paints"],
  } as Harness;
  const reload = () => {
    const doc = loadVault();
    h.state.vaultDocument = doc;
    if (!doc.boxes.some((b) => b.id === h.state.currentVaultBoxId)) h.state.currentVaultBoxId = doc.boxes[0]?.id ?? "";
    if (h.state.currentView === "vault") {
      h.state.visibleSlots = buildVaultSlots(doc.entries.filter((e) => e.boxId === h.state.currentVaultBoxId));
    }
    return doc;
  };
  reload();
  // The interface's own stack; the labels pushed are kept beside it to read them back.
  h.undo = createUndoStack(() => ({ reloadVault: reload, showToast: (t) => void h.toasts.push(t) }));
  h.undoLast = () => {
    h.undo.undoLastChange();
    if (/^Undid: /.test(h.toasts.at(-1)?.message ?? "")) h.labels.pop();
  };
  h.forget = () => { h.undo.forgetUndoHistory(); h.labels = []; };
  h.actions = createVaultActions(() => h.state, {
    pushUndo: (label) => {
      h.undo.pushUndo(label);
      h.labels.push(label);
      while (h.labels.length > 10) h.labels.shift();
    },
    dropUndo: () => {
      h.undo.dropUndo();
      h.labels.pop();
    },
    reloadVault: reload,
    setCurrentVaultBoxId: (id) => { h.state.currentVaultBoxId = id; reload(); },
    showToast: (t) => void h.toasts.push(t),
    ask: async (q) => { h.questions.push(q); return (await h.answers.shift()) === true; },
    promptText: async (l, init) => {
      h.prompts.push([l, init]);
      const a = await h.answers.shift();
      return a === undefined ? init : (a as string | null);
    },
    exitSelectMode: () => { h.state.selectedKeys = new Set(); },
    setMoveMenuOpen: () => {},
    setDraggingEntryId: (id) => { h.state.draggingEntryId = id; },
    setDragOverBoxId: (id) => { h.state.dragOverBoxId = id; },
    download: async (name, text) => {
      h.downloads.push({ name, text });
      return h.saveAnswer ?? { ok: true };
    },
    now: () => Date.UTC(2026, 11, 16, 23, 30),
    tradesHolding: async (ids) => (h.tradeCheck ? h.tradeCheck(ids) : h.inTrades ? ids.filter((id) => h.inTrades!.includes(id)).length : 0),
    setVaultImportBusy: (busy) => void h.busy.push(busy),
    setRemovalChecking: (id, checking) => void h.checking.push(checking ? id : undefined),
    afterPaint: async () => void h.paints.push({ busy: h.busy.at(-1), entries: loadVault().entries.length }),
  });
  return h;
}

const card = (personality: number, slot: number, name = "PIKACHU"): SlotCard =>
  liveCard(boxMon({ personality, displayName: name, nickname: name, slotId: slot }), slot, "boxes", false, 3);

const stored = () => loadVault();
const lastToast = (h: Harness) => h.toasts[h.toasts.length - 1]?.message;
const file = (text: string) => new Blob([text], { type: "application/json" });

function inVault(h: Harness) {
  h.state.currentView = "vault";
  h.state.currentVaultBoxId = h.state.vaultDocument.boxes[0].id;
  h.state.visibleSlots = buildVaultSlots(h.state.vaultDocument.entries.filter((e) => e.boxId === h.state.currentVaultBoxId));
}

function tick(h: Harness, cards: SlotCard[]) {
  h.state.selectedKeys = new Set(cards.map((c) => selectionKey(c, h.state.saveBoxIndex)!));
}

beforeEach(() => { freshStore(); });

describe("undo", () => {
  it("labels each action and restores the document exactly as it was before it", async () => {
    const h = harness();
    const before = exportVault();
    h.actions.addSlotToVault(card(1, 1), true);
    h.actions.addSlotToVault(card(2, 2, "RAICHU"), false);
    h.answers.push("Keepers");
    await h.actions.promptCreateBox();
    expect(stored().boxes.map((b) => b.name)).toEqual(["Inbox", "Keepers"]);
    expect(h.state.currentVaultBoxId).toBe(stored().boxes[1].id);
    inVault(h);
    h.state.currentVaultBoxId = stored().boxes[0].id;
    const entryId = stored().entries[0].id;
    h.actions.moveVaultEntry(entryId, stored().boxes[1].id);
    expect(h.labels).toEqual(["Send PIKACHU", "Add RAICHU", "Create box", "Move Pokémon"]);

    const texts: string[] = [];
    for (let i = 0; i < 4; i++) { h.undoLast(); texts.push(lastToast(h)!); }
    expect(texts).toEqual(["Undid: Move Pokémon", "Undid: Create box", "Undid: Add RAICHU", "Undid: Send PIKACHU"]);
    expect(exportVault()).toBe(before);
    // After undoing the new box the first box is shown again.
    expect(h.state.currentVaultBoxId).toBe(stored().boxes[0].id);
    h.undoLast();
    expect(lastToast(h)).toBe("Nothing to undo.");
  });

  it("keeps the newest ten: the first of eleven actions can no longer be undone", () => {
    const h = harness();
    for (let i = 1; i <= 11; i++) h.actions.addSlotToVault(card(i, i, `MON${i}`), false);
    expect(h.labels).toHaveLength(10);
    for (let i = 0; i < 10; i++) h.undoLast();
    expect(stored().entries.map((e) => e.displayName)).toEqual(["MON1"]);
    h.undoLast();
    expect(lastToast(h)).toBe("Nothing to undo.");
  });

  it("a duplicate copy, a refused move and a failed import leave no undo step", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    h.actions.addSlotToVault(card(1, 1), false);
    expect(lastToast(h)).toMatch(/^PIKACHU already in vault \(added .+\)\.$/);
    h.actions.moveVaultEntry("no-such-entry", stored().boxes[0].id);
    h.answers.push(true);
    await h.actions.importVaultFile(file("not json"));
    expect(lastToast(h)).toBe("File is not valid JSON.");
    expect(h.labels).toEqual(["Add PIKACHU"]);
    h.undoLast();
    expect(lastToast(h)).toBe("Undid: Add PIKACHU");
    expect(stored().entries).toHaveLength(0);
  });

  it("an import the storage cannot hold says so, leaves the vault as it was and no undo step", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = harness();
    const storage = freshStore();
    storage.refuse = (key) => (key === VAULT_KEY ? quotaError() : undefined);
    const big = JSON.stringify({ version: 2, boxes: [], entries: [{ ...boxMon(), id: "x", boxId: "b", addedAt: 1, source: {} }] });
    await h.actions.importVaultFile(file(big));
    expect(h.toasts.at(-1)).toEqual({ kind: "duplicate", message: MSG_IMPORT_TOO_LARGE });
    expect(h.questions).toEqual([]);
    expect(stored().entries).toHaveLength(0);
    h.undoLast();
    expect(lastToast(h)).toBe("Nothing to undo.");

    storage.refuse = null;
    h.actions.addSlotToVault(card(1, 1), false);
    storage.refuse = (key) => (key === VAULT_KEY ? quotaError() : undefined);
    h.answers.push(false);
    await h.actions.importVaultFile(file(big));
    expect(h.toasts.at(-1)).toEqual({ kind: "duplicate", message: MSG_MERGE_TOO_LARGE });
    expect(h.labels).toEqual(["Add PIKACHU"]);
    expect(stored().entries.map((e) => e.displayName)).toEqual(["PIKACHU"]);
  });

  it("a step that writes without a snapshot leaves nothing to undo behind it", () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    clearVault();
    h.forget();
    h.undoLast();
    expect(lastToast(h)).toBe("Nothing to undo.");
    expect(stored().entries).toHaveLength(0);
  });
});

describe("boxes", () => {
  it("deleting the third of three boxes moves its entries to the first and shows it", async () => {
    const h = harness();
    h.answers.push("Two", "Three");
    await h.actions.promptCreateBox();
    await h.actions.promptCreateBox();
    const [first, , third] = stored().boxes;
    inVault(h);
    h.state.currentVaultBoxId = third.id;
    h.actions.addSlotToVault(card(7, 1), false);
    h.answers.push(true);
    await h.actions.confirmDeleteBox();
    expect(h.questions).toEqual(['Delete "Three"? 1 Pokémon will move to "Inbox".']);
    expect(stored().boxes.map((b) => b.name)).toEqual(["Inbox", "Two"]);
    expect(stored().entries.map((e) => e.boxId)).toEqual([first.id]);
    expect(h.state.currentVaultBoxId).toBe(first.id);
    expect(lastToast(h)).toBe("Box deleted.");
  });

  it.each([
    ["a cancelled name prompt", async (h: Harness) => { h.answers.push(null); await h.actions.promptCreateBox(); }],
    ["a cancelled rename", async (h: Harness) => { h.answers.push(null); await h.actions.promptRenameBox(); }],
    ["the last box", async (h: Harness) => { await h.actions.confirmDeleteBox(); }],
  ])("%s changes nothing and takes no snapshot", async (_l, act) => {
    const h = harness();
    const before = exportVault();
    await act(h);
    expect(exportVault()).toBe(before);
    expect(h.labels).toHaveLength(0);
  });

  it("offers the next box number and keeps the old name for an empty rename", async () => {
    const h = harness();
    await h.actions.promptCreateBox();
    expect(h.prompts[0]).toEqual(["New box name:", "Box 2"]);
    h.answers.push("   ");
    await h.actions.promptRenameBox();
    expect(h.prompts[1]).toEqual(["Rename box:", "Box 2"]);
    expect(stored().boxes.map((b) => b.name)).toEqual(["Inbox", "Box 2"]);
    expect(h.labels).toEqual(["Create box", "Rename Box 2"]);
  });

  it("cycles both ways around the boxes", async () => {
    const h = harness();
    h.answers.push("B", "C");
    await h.actions.promptCreateBox();
    await h.actions.promptCreateBox();
    const ids = stored().boxes.map((b) => b.id);
    h.state.currentVaultBoxId = ids[0];
    const seen: string[] = [];
    for (const step of [-1, -1, 1, 1, 1]) { h.actions.cycleVaultBox(step); seen.push(h.state.currentVaultBoxId); }
    expect(seen).toEqual([ids[2], ids[1], ids[2], ids[0], ids[1]]);
  });
});

describe("bulk actions", () => {
  it("adds the ticked visible creatures, counting duplicates, without marking them", () => {
    const h = harness();
    h.actions.addSlotToVault(card(2, 2), false);
    const cards = [card(1, 1), card(2, 2), card(3, 3)];
    h.state.visibleSlots = cards;
    tick(h, cards);
    h.actions.bulkAddToVault();
    expect(lastToast(h)).toBe("Added 2 · 1 already in vault.");
    expect(stored().entries).toHaveLength(3);
    expect(stored().entries.some((e) => e.transferred)).toBe(false);
    expect(h.labels.at(-1)).toBe("Add 3 Pokémon");
    expect(h.state.selectedKeys.size).toBe(0);
  });

  it("acts only on ticked cards that are visible", () => {
    const h = harness();
    const cards = [card(1, 1), card(2, 2)];
    tick(h, cards);
    h.state.visibleSlots = [];
    h.actions.bulkAddToVault();
    expect(stored().entries).toHaveLength(0);
    expect(h.labels).toHaveLength(0);
    expect(h.state.selectedKeys.size).toBe(2);
  });

  it("removes after its question, always, and moves to the chosen box", async () => {
    const h = harness();
    for (let i = 1; i <= 4; i++) h.actions.addSlotToVault(card(i, i), false);
    h.answers.push("Other");
    await h.actions.promptCreateBox();
    inVault(h);
    h.state.confirmDestructive = false;
    const [a, b, c] = h.state.visibleSlots;
    tick(h, [a, b]);
    h.answers.push(false);
    await h.actions.bulkRemoveFromVault();
    expect(stored().entries).toHaveLength(4);
    expect(h.state.selectedKeys.size).toBe(2);
    h.answers.push(true);
    await h.actions.bulkRemoveFromVault();
    expect(h.questions).toEqual(["Remove 2 Pokémon from the vault?", "Remove 2 Pokémon from the vault?"]);
    expect(lastToast(h)).toBe("Removed 2 Pokémon.");
    expect(stored().entries).toHaveLength(2);

    const other = stored().boxes[1];
    tick(h, [h.state.visibleSlots.find((s) => s.vaultId === c.vaultId)!]);
    h.actions.bulkMoveToBox(other.id);
    expect(lastToast(h)).toBe("Moved 1 to Other.");
    expect(stored().entries.find((e) => e.id === c.vaultId)!.boxId).toBe(other.id);
    expect(h.labels.slice(-2)).toEqual(["Remove 2 Pokémon", "Move 1 Pokémon"]);
  });
});

describe("single entries", () => {
  it("asks before removing one only while confirmDestructive is on", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    h.actions.addSlotToVault(card(2, 2), false);
    const [e1, e2] = stored().entries;
    h.answers.push(false);
    await h.actions.removeVaultEntry(e1.id, "PIKACHU");
    expect(h.questions).toEqual(["Remove PIKACHU from the vault?"]);
    expect(stored().entries).toHaveLength(2);
    h.state.confirmDestructive = false;
    await h.actions.removeVaultEntry(e2.id, undefined as unknown as string);
    expect(h.questions).toHaveLength(1);
    expect(lastToast(h)).toBe("Pokémon removed from vault.");
    expect(stored().entries.map((e) => e.id)).toEqual([e1.id]);
  });

  it("says before removing a creature that a pending trade holds, whatever the preference, one or in bulk", async () => {
    const h = harness();
    for (let i = 1; i <= 3; i++) h.actions.addSlotToVault(card(i, i), false);
    const [e1, e2] = stored().entries;
    h.inTrades = [e1.id];
    h.state.confirmDestructive = false;
    h.answers.push(false);
    await h.actions.removeVaultEntry(e1.id, "PIKACHU");
    expect(h.questions).toEqual(["PIKACHU is in a pending trade. Remove it anyway? The trade can then no longer go through."]);
    expect(stored().entries).toHaveLength(3);
    await h.actions.removeVaultEntry(e2.id, "PIKACHU");
    expect(h.questions).toHaveLength(1);
    expect(stored().entries).toHaveLength(2);

    inVault(h);
    tick(h, [...h.state.visibleSlots]);
    h.answers.push(true);
    await h.actions.bulkRemoveFromVault();
    expect(h.questions[1]).toBe("Remove 2 Pokémon from the vault? 1 of them is in a pending trade, which can then no longer go through.");
    expect(stored().entries).toHaveLength(0);
  });

  it("asks in words that say the trade check got no answer, and asks nothing once the player moved on while it ran", async () => {
    const h = harness();
    for (let i = 1; i <= 4; i++) h.actions.addSlotToVault(card(i, i), false);
    const [e1, e2, e3, e4] = stored().entries;
    h.tradeCheck = async () => null;
    h.answers.push(true);
    await h.actions.removeVaultEntry(e1.id, "PIKACHU");
    expect(h.questions).toEqual(["Remove PIKACHU from the vault? It could not be checked for pending trades."]);
    expect(stored().entries.map((e) => e.id)).not.toContain(e1.id);
    // Without the preference's question it goes as for no trade, as when the service is down.
    h.state.confirmDestructive = false;
    await h.actions.removeVaultEntry(e4.id, "PIKACHU");
    expect(h.questions).toHaveLength(1);
    expect(stored().entries.map((e) => e.id)).not.toContain(e4.id);

    // The check answers only after the player went to another view, another creature, or the
    // creature left the vault meanwhile.
    const movesOn: [string, () => void][] = [
      ["view", () => { h.state.currentView = "dex" as VaultActionState["currentView"]; }],
      ["creature", () => { h.state.selectedSlotId = 7; }],
      ["vault", () => { h.state.vaultDocument = { ...h.state.vaultDocument, entries: h.state.vaultDocument.entries.filter((e) => e.id !== e2.id) }; }],
    ];
    for (const [, move] of movesOn) {
      inVault(h);
      h.state.selectedSlotId = 1;
      let answer: (n: number | null) => void = () => {};
      h.tradeCheck = () => new Promise((done) => { answer = done; });
      const removal = h.actions.removeVaultEntry(e2.id, "PIKACHU");
      await Promise.resolve();
      move();
      answer(1);
      await removal;
      h.state.vaultDocument = loadVault();
    }
    expect(h.questions).toHaveLength(1);
    expect(stored().entries.map((e) => e.id)).toContain(e2.id);

    inVault(h);
    tick(h, h.state.visibleSlots.filter((c) => c.vaultId === e3.id));
    h.tradeCheck = async () => null;
    h.answers.push(false);
    await h.actions.bulkRemoveFromVault();
    expect(h.questions[1]).toBe("Remove 1 Pokémon from the vault? They could not be checked for pending trades.");
    expect(stored().entries).toHaveLength(2);
  });

  it("shows its check from the click, and asks once for presses while the check or the question is open", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1, "DRATINI"), false);
    const [e1] = stored().entries;
    inVault(h);
    let checked: (n: number | null) => void = () => {};
    h.tradeCheck = () => new Promise((done) => { checked = done; });
    let answered: (yes: boolean) => void = () => {};
    h.answers.push(new Promise((done) => { answered = done; }));
    const first = h.actions.removeVaultEntry(e1.id, "DRATINI");
    // Shown before the check has answered, and taking no second press meanwhile.
    expect(h.checking).toEqual([e1.id]);
    await h.actions.removeVaultEntry(e1.id, "DRATINI");
    checked(null);
    await vi.waitFor(() => expect(h.questions).toHaveLength(1));
    expect(h.checking).toEqual([e1.id, undefined]);
    await h.actions.removeVaultEntry(e1.id, "DRATINI");
    answered(true);
    await first;
    expect(lastToast(h)).toBe("DRATINI removed from vault.");
    // Gone: a later press on its card asks nothing.
    await h.actions.removeVaultEntry(e1.id, "DRATINI");
    expect(h.questions).toEqual(["Remove DRATINI from the vault? It could not be checked for pending trades."]);
    expect(stored().entries).toHaveLength(0);
  });

  it("the select bar's Remove shows its check from the click, and asks once for presses while the check or the question is open", async () => {
    const h = harness();
    for (let i = 1; i <= 2; i++) h.actions.addSlotToVault(card(i, i), false);
    inVault(h);
    tick(h, [...h.state.visibleSlots]);
    let checked: (n: number | null) => void = () => {};
    h.tradeCheck = () => new Promise((done) => { checked = done; });
    let answered: (yes: boolean) => void = () => {};
    h.answers.push(new Promise((done) => { answered = done; }));
    const first = h.actions.bulkRemoveFromVault();
    expect(h.checking).toEqual([selectionRemoval]);
    await h.actions.bulkRemoveFromVault();
    checked(0);
    await vi.waitFor(() => expect(h.questions).toHaveLength(1));
    expect(h.checking).toEqual([selectionRemoval, undefined]);
    await h.actions.bulkRemoveFromVault();
    answered(true);
    await first;
    expect(h.questions).toEqual(["Remove 2 Pokémon from the vault?"]);
    expect(lastToast(h)).toBe("Removed 2 Pokémon.");
    expect(stored().entries).toHaveLength(0);
  });

  it("a drag moves onto another box's tab and nothing onto its own", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    h.answers.push("Other");
    await h.actions.promptCreateBox();
    inVault(h);
    const entry = stored().entries[0];
    const [inbox, other] = stored().boxes;
    // A drag that did not start on an entry (a file from outside) is not taken by the tabs.
    expect(h.actions.dragOverBox(other.id)).toBe(false);
    h.actions.startEntryDrag(entry.id);
    expect(h.actions.dragOverBox(inbox.id)).toBe(true);
    h.actions.dropOnBox(inbox.id);
    expect(h.labels).toEqual(["Add PIKACHU", "Create box"]);
    h.actions.startEntryDrag(entry.id);
    h.actions.dragOverBox(other.id);
    h.actions.leaveBox(inbox.id);
    expect(h.state.dragOverBoxId).toBe(other.id);
    h.actions.dropOnBox(other.id);
    expect(stored().entries[0].boxId).toBe(other.id);
    expect(h.state.draggingEntryId).toBeUndefined();
    expect(h.state.dragOverBoxId).toBeUndefined();
    expect(lastToast(h)).toBe("Moved to Other.");
  });

  it("sending marks the entry transferred and never promises to hide it", () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), true);
    expect(stored().entries[0].transferred).toBe(true);
    expect(lastToast(h)).toBe('PIKACHU sent to Inbox. It stays in your save view, marked "In Vault".');
    expect(lastToast(h)).not.toMatch(/filter|hide/i);
  });
});

describe("vault file", () => {
  it("exports under the day's name and imports back, replacing or merging", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    await h.actions.exportVaultFile();
    expect(h.downloads.map((d) => d.name)).toEqual(["lumivarrent-2026-12-16.json"]);
    expect(h.toasts.at(-1)).toEqual({ kind: "info", message: "Vault exported." });
    const text = h.downloads[0].text;

    h.actions.addSlotToVault(card(2, 2), false);
    h.answers.push(true);
    await h.actions.importVaultFile(file(text));
    expect(h.questions.at(-1)).toBe("Replace existing vault? Click Cancel to merge instead.");
    expect(stored().entries).toHaveLength(1);
    expect(lastToast(h)).toBe("Imported 1 Pokémon into 1 box.");

    h.actions.addSlotToVault(card(3, 3), false);
    h.answers.push(false);
    await h.actions.importVaultFile(file(text));
    expect(stored().entries).toHaveLength(2);
    // The merge brought nothing new, so it is no step to undo.
    expect(lastToast(h)).toBe("Imported 0 Pokémon into 0 boxes.");
    expect(h.labels.filter((l) => l.startsWith("Import"))).toEqual(["Import (replace)"]);
  });

  it("names where the host put the export, and says when it could not", async () => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    h.saveAnswer = { ok: true, shownAs: "Downloads/lumivarrent-2026-12-16 (2).json" };
    await h.actions.exportVaultFile();
    expect(h.toasts.at(-1)).toEqual({ kind: "info", message: "Vault exported to Downloads/lumivarrent-2026-12-16 (2).json." });
    h.saveAnswer = { ok: false, error: "No space left on device" };
    await h.actions.exportVaultFile();
    expect(h.toasts.at(-1)).toEqual({ kind: "duplicate", message: "Could not save the file: No space left on device" });
  });

  it.each([
    ["not JSON", "{oops", "File is not valid JSON."],
    ["no boxes or entries", '{"version":2}', "File is not a Lumivarrent export (missing boxes/entries)."],
  ])("%s: says why and changes nothing", async (_l, text, message) => {
    const h = harness();
    h.actions.addSlotToVault(card(1, 1), false);
    const before = exportVault();
    h.answers.push(true);
    await h.actions.importVaultFile(file(text));
    expect(lastToast(h)).toBe(message);
    expect(exportVault()).toBe(before);
  });

  it("refuses a file over 64 MiB before reading it", async () => {
    const h = harness();
    const big = { size: maxVaultFileBytes + 1, text: () => { throw new Error("read"); } } as unknown as Blob;
    await h.actions.importVaultFile(big);
    expect(lastToast(h)).toBe("Could not read the file.");
    expect(h.questions).toHaveLength(0);
    expect(h.labels).toHaveLength(0);
    expect(h.busy).toEqual([]);
  });

  it.each([
    ["an empty vault replaced", false, undefined, "Imported 2 Pokémon into 1 box."],
    ["a merge after the question", true, false, "Imported 2 Pokémon into 1 box."],
    ["a file that is not JSON", false, undefined, "File is not valid JSON."],
  ])("%s: the control is busy from the choice to the toast, and painted so before the file is stored", async (_l, filled, answer, toast) => {
    const h = harness();
    if (filled) h.actions.addSlotToVault(card(1, 1), false);
    if (answer !== undefined) h.answers.push(answer);
    const before = stored().entries.length;
    const text = toast.startsWith("Imported")
      ? JSON.stringify({ version: 2, boxes: [{ id: "x", name: "Imported", createdAt: 1 }], entries: [2, 3].map((p) => ({ ...boxMon({ personality: p }), id: `i${p}`, boxId: "x", addedAt: p, source: { fileName: "f.sav" } })) })
      : "{oops";
    await h.actions.importVaultFile(file(text));
    expect(lastToast(h)).toBe(toast);
    expect(h.busy).toEqual([true, false]);
    expect(h.paints).toEqual([{ busy: true, entries: before }]);
  });

  it("an empty vault is replaced without a question", async () => {
    const h = harness();
    const text = JSON.stringify({ version: 2, boxes: [{ id: "x", name: "Imported", createdAt: 1 }], entries: [] });
    await h.actions.importVaultFile(file(text));
    expect(h.questions).toHaveLength(0);
    expect(stored().boxes.map((b) => b.name)).toEqual(["Imported"]);
  });
});
