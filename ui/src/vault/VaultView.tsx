// What the vault view shows above the workbench: summary tiles, box tabs (drop targets for
// dragged entries) and the toolbar.
import { memo } from "preact/compat";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useNearEnd } from "../common/nearEnd";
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

// A vault of thousands has hundreds of boxes: the row draws its first tabs (always as far as the
// current box's) and the rest as its end is scrolled near, so opening the view never waits for
// tabs nobody can see yet. A row that short is drawn whole.
const wholeRowUpTo = 120;
const firstTabs = 60;
const moreTabs = 120;

function useDrawnTabs(total: number, activeIndex: number): [number, (el: HTMLElement | null) => void] {
  const [count, setCount] = useState(firstTabs);
  const sentinel = useNearEnd(() => setCount((n) => n + moreTabs), "0px 800px", (el) => el.parentElement);
  // Tabs once drawn stay: a return to the first box takes none away.
  const reach = useRef(0);
  reach.current = Math.max(reach.current, count, activeIndex + firstTabs / 2);
  if (total <= wholeRowUpTo || typeof IntersectionObserver !== "function") return [total, sentinel];
  return [Math.min(total, reach.current), sentinel];
}

// One row of tabs that scrolls sideways, there whatever the number of boxes, so the toolbar and
// the grid below it keep their place when a box is made or deleted; the wheel scrolls it too,
// and the current box's tab is always in view.
function BoxTabs(p: VaultBlocksProps & { counts: Map<string, number> }) {
  const strip = useRef<HTMLDivElement>(null);
  // A renamed box or a changed count widens its tab: it is brought into view again.
  const current = p.boxes.find((b) => b.id === p.currentVaultBoxId);
  const currentName = current ? boxName(current) : undefined;
  const currentCount = p.counts.get(p.currentVaultBoxId ?? "");
  const activeIndex = p.boxes.findIndex((b) => b.id === p.currentVaultBoxId);
  const [drawn, sentinel] = useDrawnTabs(p.boxes.length, activeIndex);
  useLayoutEffect(() => {
    const el = strip.current;
    const tab = el?.querySelector<HTMLElement>(".lm-vault-box-tab-active");
    if (!el || !tab) return;
    const left = tab.offsetLeft;
    if (left < el.scrollLeft) el.scrollLeft = left - 8;
    else if (left + tab.offsetWidth > el.scrollLeft + el.clientWidth) el.scrollLeft = left + tab.offsetWidth - el.clientWidth + 8;
  }, [p.currentVaultBoxId, p.boxes.length, currentName, currentCount]);
  if (p.boxes.length === 0) return null;
  const shown = drawn < p.boxes.length ? p.boxes.slice(0, drawn) : p.boxes;
  return (
    <div
      ref={strip}
      class="lm-vault-box-tabs"
      role="tablist"
      aria-label="Vault boxes"
      onWheel={(e) => {
        const el = e.currentTarget as HTMLElement;
        if (e.deltaX !== 0 || e.deltaY === 0 || el.scrollWidth <= el.clientWidth) return;
        el.scrollLeft += e.deltaY;
        e.preventDefault();
      }}
    >
      {shown.map((b) => (
        <BoxTab
          key={b.id}
          box={b}
          active={b.id === p.currentVaultBoxId}
          dragOver={b.id === p.dragOverBoxId}
          count={p.counts.get(b.id) ?? 0}
          select={p.setCurrentVaultBoxId}
          actions={p.actions}
        />
      ))}
      {drawn < p.boxes.length && <span class="lm-vault-box-tabs-more" ref={sentinel} aria-hidden="true" />}
    </div>
  );
}

interface BoxTabProps {
  box: VaultBox;
  active: boolean;
  dragOver: boolean;
  count: number;
  select: (id: string) => void;
  actions: VaultActions;
}

const BoxTab = memo(function BoxTab({ box: b, active, dragOver, count, select, actions }: BoxTabProps) {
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
