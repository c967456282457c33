import { describe, expect, it } from "vitest";
import { shortcutFor, type ShortcutKey, type ShortcutState } from "../../src/app/keyboard";

const base: ShortcutState = {
  questionOpen: false, settingsOpen: false, otherDialogOpen: false, moveMenuOpen: false, selectMode: false,
  filtersActive: false, currentView: "save", vaultBoxCount: 1, canCycleSaveBox: true, livingDexPages: 0,
};
const key = (k: string, over: Partial<ShortcutKey> = {}): ShortcutKey =>
  ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, typing: false, ...over });

describe("the keyboard table", () => {
  it.each<[string, ShortcutKey, Partial<ShortcutState>, string | undefined, number | undefined, boolean]>([
    ["Ctrl+Z undoes", key("z", { ctrlKey: true }), {}, "undo", undefined, true],
    ["Cmd+Shift+Z does not", key("Z", { metaKey: true, shiftKey: true }), {}, undefined, undefined, false],
    ["Ctrl+Z in the grid's search field still undoes", key("z", { ctrlKey: true, typing: true }), {}, "undo", undefined, true],
    ["Escape closes Settings first", key("Escape"), { settingsOpen: true, selectMode: true }, "closeDialog", undefined, true],
    ["then the move menu", key("Escape"), { moveMenuOpen: true, selectMode: true }, "closeMoveMenu", undefined, true],
    ["then select mode", key("Escape"), { selectMode: true, filtersActive: true }, "exitSelectMode", undefined, true],
    ["then the filters, also while typing", key("Escape", { typing: true }), { filtersActive: true }, "clearFilters", undefined, true],
    ["Escape with nothing to do keeps its default", key("Escape"), {}, undefined, undefined, false],
    ["/ focuses the search", key("/"), {}, "focusSearch", undefined, true],
    ["/ while typing types", key("/", { typing: true }), {}, undefined, undefined, false],
    ["] cycles the save box", key("]"), {}, "cycleSaveBox", 1, true],
    ["[ cycles the vault box back", key("["), { currentView: "vault", vaultBoxCount: 3 }, "cycleVaultBox", -1, true],
    ["[ with one vault box does nothing but is kept from the page", key("["), { currentView: "vault" }, undefined, undefined, true],
    ["] turns the Living Dex page", key("]"), { currentView: "pokedex", livingDexPages: 4 }, "cycleLivingDexPage", 1, true],
    ["ArrowLeft selects the previous card", key("ArrowLeft"), { currentView: "vault" }, "selectStep", -1, true],
    ["arrows do nothing in the team view", key("ArrowRight"), { currentView: "team" }, undefined, undefined, false],
  ])("%s", (_l, k, over, action, step, prevent) => {
    const sc = shortcutFor(k, { ...base, ...over });
    expect(sc.action).toBe(action);
    if (step !== undefined) expect(sc.step).toBe(step);
    expect(sc.prevent).toBe(prevent);
  });

  // Behind a dialog nothing moves: Ctrl+Z in its text field must not undo a vault change,
  // brackets and arrows must not move the grid.
  it.each<[string, Partial<ShortcutState>]>([
    ["Settings", { settingsOpen: true }],
    ["a question or prompt", { questionOpen: true }],
    ["another dialog", { otherDialogOpen: true }],
  ])("with %s open only Escape can act, and it closes the dialog", (_l, open) => {
    const s = { ...base, ...open, currentView: "vault" as const, vaultBoxCount: 3, selectMode: true };
    for (const k of [key("z", { ctrlKey: true, typing: true }), key("z", { ctrlKey: true }), key("]"), key("["), key("ArrowLeft"), key("/")]) {
      expect(shortcutFor(k, s).action).toBeUndefined();
    }
    expect(shortcutFor(key("Escape", { typing: true }), s)).toEqual({ action: "closeDialog", prevent: true });
  });
});
