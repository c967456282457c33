// What the vault view shows above the workbench: summary tiles, box tabs (drop targets for
// dragged entries) and the toolbar.
import { memo } from "preact/compat";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useWindowed } from "../common/windowed";
import { boxName } from "../cards/cards";
import { nationalDexTotal, type CollectionStats } from "../cards/slots";
import type { VaultBox, VaultEntry } from "./types";
import type { VaultActions } from "./actions";

interface VaultBlocksProps {
  stats: CollectionStats;
  boxes: VaultBox[];
  entries: VaultEntry[];
  currentVaultBoxId: string | undefined;
  setCurrentVaultBoxId: (id: string) => void;
  dragOverBoxId: string | undefined;
  openPokedex: () => void;
  actions: VaultActions;
  undoLastChange: () => void;
  // A vault file is being imported.
  importBusy?: boolean;
}

// Memoised, like each of its tabs: a large vault has hundreds of boxes, and a dialog opening or
// a hover card moving re-renders the App, not the vault's figures.
export const VaultBlocks = memo(function VaultBlocks(p: VaultBlocksProps) {
  const counts = useMemo(() => {
    const m = new Map<string, number>();
    for (const e of p.entries) m.set(e.boxId, (m.get(e.boxId) ?? 0) + 1);
    return m;
  }, [p.entries]);
  return (
    <>
      <div class="lm-vault-stats" role="group" aria-label="Vault summary">
        <div class="lm-stat-tile"><div class="lm-stat-value">{p.stats.total}</div><div class="lm-stat-label">Stored</div></div>
        <div class="lm-stat-tile"><div class="lm-stat-value lm-stat-value-shiny">{p.stats.shinyCount}</div><div class="lm-stat-label">Shiny</div></div>
        <div class="lm-stat-tile"><div class="lm-stat-value">{p.stats.uniqueSpecies}</div><div class="lm-stat-label">Species</div></div>
        <button type="button" class="lm-stat-tile lm-stat-tile-wide lm-stat-tile-clickable" onClick={p.openPokedex}>
          <div class="lm-stat-dex-head">
            <span class="lm-stat-label">Dex (Gen 1-9) · Tap to open</span>
            <span class="lm-stat-dex-figure">{p.stats.uniqueSpecies} / {nationalDexTotal} · {p.stats.dexPercent}%</span>
          </div>
          <div class="lm-stat-bar"><div class="lm-stat-bar-fill" style={{ width: `${p.stats.dexPercent}%` }} /></div>
        </button>
      </div>
      <BoxTabs {...p} counts={counts} />
      <div class="lm-vault-toolbar">
        <div class="lm-vault-toolbar-group">
          <button type="button" class="lm-topbar-action" onClick={() => void p.actions.promptCreateBox()}>+ New Box</button>
          <button type="button" class="lm-topbar-action" disabled={p.boxes.length === 0} onClick={() => void p.actions.promptRenameBox()}>Rename</button>
          <button type="button" class="lm-topbar-action" disabled={p.boxes.length <= 1} onClick={() => void p.actions.confirmDeleteBox()}>Delete</button>
        </div>
        <div class="lm-vault-toolbar-group">
          <button type="button" class="lm-topbar-action" title="Undo (Ctrl+Z)" onClick={p.undoLastChange}>↶ Undo</button>
          <button type="button" class="lm-topbar-action" disabled={p.entries.length === 0} onClick={() => void p.actions.exportVaultFile()}>Export</button>
          <label class={p.importBusy ? "lm-topbar-action lm-topbar-action-label lm-topbar-action-busy" : "lm-topbar-action lm-topbar-action-label"} aria-busy={p.importBusy ? "true" : undefined}>
            {/* The word stays: a wider control would push the toolbar onto a second row. */}
            {p.importBusy && <span class="lm-spinner" role="img" aria-label="Importing" />}
            Import
            <input
              class="lm-hidden-input"
              type="file"
              accept="application/json,.json"
              disabled={p.importBusy}
              onChange={(e) => {
                const input = e.currentTarget as HTMLInputElement;
                const file = input.files?.[0];
                // Emptied each time, so choosing the same file again is a new choice.
                input.value = "";
                if (file) void p.actions.importVaultFile(file);
              }}
            />
          </label>
        </div>
      </div>
    </>
  );
});

// A vault of thousands has hundreds of boxes: the row is as long as all its tabs from the start,
// so its scrollbar and End reach the last box at once, and only the tabs near its view are drawn
// (the current box's always). A tab not drawn yet takes the width its texts would give it.
const tabOverscan = 900;

// Tab widths from their texts, in the fonts and spacing of a drawn tab.
function useTabWidths() {
  const fit = useRef<{ name: string; count: string; extra: number; max: number } | undefined>(undefined);
  const guesses = useRef(new Map<string, number>());
  const ctx = useMemo(() => {
    try {
      const c = document.createElement("canvas").getContext("2d");
      return c && typeof c.measureText === "function" ? c : null;
    } catch {
      return null;
    }
  }, []);
  const text = (font: string, t: string) => {
    ctx!.font = font;
    return ctx!.measureText(t).width;
  };
  const fontOf = (e: Element) => {
    const c = getComputedStyle(e);
    return `${c.fontStyle} ${c.fontWeight} ${c.fontSize} ${c.fontFamily}`;
  };
  // Answers whether the fit is new (every guess changes).
  const learn = (tab: HTMLElement | null): boolean => {
    if (fit.current || !ctx || !tab) return false;
    const name = tab.querySelector(".lm-vault-box-tab-name");
    const count = tab.querySelector(".lm-vault-box-tab-count");
    if (!name || !count || name.scrollWidth > name.clientWidth) return false;
    const f = { name: fontOf(name), count: fontOf(count), extra: 0, max: parseFloat(getComputedStyle(tab).maxWidth) || Infinity };
    f.extra = tab.getBoundingClientRect().width - text(f.name, name.textContent ?? "") - text(f.count, count.textContent ?? "");
    fit.current = f;
    guesses.current.clear();
    return true;
  };
  const width = (key: string, name: string, count: number, typical: number | undefined) => {
    const f = fit.current;
    if (!f) return typical ?? 100;
    let w = guesses.current.get(key);
    if (w === undefined) {
      w = Math.min(f.max, f.extra + text(f.name, name) + text(f.count, String(count)));
      guesses.current.set(key, w);
    }
    return w;
  };
  return { learn, width };
}

// One row of tabs that scrolls sideways, there whatever the number of boxes, so the toolbar and
// the grid below it keep their place when a box is made or deleted; the wheel scrolls it too,
// and the current box's tab is brought into view when another box is shown or it is renamed
// (not when counts change: a drop on a tab leaves the row where it is, under the pointer).
function BoxTabs(p: VaultBlocksProps & { counts: Map<string, number> }) {
  const current = p.boxes.find((b) => b.id === p.currentVaultBoxId);
  const currentName = current ? boxName(current) : undefined;
  const activeIndex = p.boxes.findIndex((b) => b.id === p.currentVaultBoxId);
  const widths = useTabWidths();
  const [, refit] = useState(0);
  const keyOf = (i: number) => {
    const b = p.boxes[i];
    return `${b.id}\n${boxName(b) ?? ""}\n${p.counts.get(b.id) ?? 0}`;
  };
  const list = useWindowed({
    count: p.boxes.length,
    axis: "x",
    gap: 6,
    keyOf,
    estimate: (i, typical) => widths.width(keyOf(i), boxName(p.boxes[i]) ?? "", p.counts.get(p.boxes[i].id) ?? 0, typical),
    overscan: tabOverscan,
    keep: activeIndex >= 0 ? [activeIndex] : [],
  });
  const focusNext = useRef<number | undefined>(undefined);
  useLayoutEffect(() => {
    if (widths.learn(list.element.current?.querySelector<HTMLElement>(".lm-vault-box-tab") ?? null)) refit((n) => n + 1);
    const f = focusNext.current;
    const tab = f === undefined ? null : list.element.current?.querySelector<HTMLElement>(`[data-index="${f}"]`);
    if (tab) {
      focusNext.current = undefined;
      tab.focus({ preventScroll: true });
    }
  });
  useLayoutEffect(() => {
    if (activeIndex >= 0) list.reveal(activeIndex);
  }, [p.currentVaultBoxId, p.boxes.length, currentName]);
  if (p.boxes.length === 0) return null;
  const spacer = (key: string, width: number) => width > 0 && <span key={key} class="lm-vault-box-tabs-space" style={{ width: `${width}px` }} aria-hidden="true" />;
  return (
    <div
      ref={list.scroller}
      class="lm-vault-box-tabs"
      role="tablist"
      aria-label="Vault boxes"
      onFocusIn={list.onFocusIn}
      onFocusOut={list.onFocusOut}
      onKeyDown={(e) => {
        if (e.key !== "Home" && e.key !== "End") return;
        const i = e.key === "Home" ? 0 : p.boxes.length - 1;
        focusNext.current = i;
        list.reveal(i);
        e.preventDefault();
      }}
      onWheel={(e) => {
        const el = e.currentTarget as HTMLElement;
        if (e.deltaX !== 0 || e.deltaY === 0 || el.scrollWidth <= el.clientWidth) return;
        el.scrollLeft += e.deltaY;
        e.preventDefault();
      }}
    >
      {/* One flat keyed list: a tab drawn on both sides of a change keeps its element (and focus). */}
      {list.drawn.runs.flatMap((run) => [
        spacer(`s${run.from}`, run.before),
        ...p.boxes.slice(run.from, run.to).map((b, k) => (
          <BoxTab
            key={b.id}
            index={run.from + k}
            box={b}
            active={b.id === p.currentVaultBoxId}
            dragOver={b.id === p.dragOverBoxId}
            count={p.counts.get(b.id) ?? 0}
            select={p.setCurrentVaultBoxId}
            actions={p.actions}
          />
        )),
      ])}
      {spacer("end", list.drawn.after)}
    </div>
  );
}

interface BoxTabProps {
  index: number;
  box: VaultBox;
  active: boolean;
  dragOver: boolean;
  count: number;
  select: (id: string) => void;
  actions: VaultActions;
}

const BoxTab = memo(function BoxTab({ index, box: b, active, dragOver, count, select, actions }: BoxTabProps) {
  const cls = ["lm-vault-box-tab"];
  if (active) cls.push("lm-vault-box-tab-active");
  if (dragOver) cls.push("lm-vault-box-tab-dragover");
  const name = boxName(b) ?? "";
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      class={cls.join(" ")}
      data-index={index}
      title={name}
      onClick={() => select(b.id)}
      onDragOver={(e) => {
        // Only an entry dragged inside the page is taken; files and outside text are not.
        if (!actions.dragOverBox(b.id)) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
      }}
      onDragLeave={() => actions.leaveBox(b.id)}
      onDrop={(e) => {
        e.preventDefault();
        actions.dropOnBox(b.id);
      }}
    >
      <span class="lm-vault-box-tab-name">{name}</span>
      <span class="lm-vault-box-tab-count">{count}</span>
    </button>
  );
});

(VaultBlocks as { displayName?: string }).displayName = "VaultBlocks";
BoxTabs.displayName = "BoxTabs";
(BoxTab as { displayName?: string }).displayName = "BoxTab";
