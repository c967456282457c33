// The body of the save and vault views: grid card (head, filters, grid) and detail panel.
import type { Ref } from "preact";
import { memo } from "preact/compat";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { SaveBox, SaveSummary } from "../core/records";
import type { VaultBox } from "../vault";
import type { VaultActions } from "../vault/actions";
import { saveTexts } from "../save/texts";
import {
  badgeModifier,
  boxName,
  formatTrainerId,
  genderSymbol,
  hpBand,
  hpPercent,
  relativeTime,
  slotBadges,
  typeFilterTypes,
  wallpaperFor,
  type CollectionMode,
  type SlotCard,
} from "../cards/cards";
import { EmptyBall, SpriteImage, StatBarRow } from "../cards/SpriteImage";
import { selectionKey, type SelectionKey, type SlotSortKey } from "../cards/slots";
import type { AppView, HoverPreview } from "./types";
import { socialTexts } from "../social/texts";
import { WhereToTrain } from "../encounters/WhereToTrain";
import { AnchoredMenu, useScrollToTopOn } from "../common/popup";

type Setter<T> = (v: T | ((prev: T) => T)) => void;

export function PlaceholderBody({ view }: { view: AppView }) {
  const title = view === "pokedex" ? "Pokédex" : view === "team" ? "Team Builder" : "Compare";
  return (
    <section class="lm-grid-card">
      <div class="lm-grid-empty">
        <EmptyBall large />
        <h3>{title}</h3>
        <p>Nothing to show yet.</p>
      </div>
    </section>
  );
}

// ---------------- workbench ----------------

interface WorkbenchProps {
  currentView: AppView;
  loadedSave: SaveSummary | undefined;
  collectionMode: CollectionMode;
  setCollectionMode: (m: CollectionMode) => void;
  shownSaveBox: SaveBox | undefined;
  hasSaveBoxes: boolean;
  hasParty: boolean;
  saveBoxIndex: number;
  activeSlots: SlotCard[];
  visibleSlots: SlotCard[];
  selectedSlot: SlotCard | undefined;
  selectedSlotId: number;
  filledSlotCount: number;
  filtersActive: boolean;
  searchText: string;
  setSearchText: (s: string) => void;
  searchInput: Ref<HTMLInputElement>;
  shinyOnly: boolean;
  setShinyOnly: Setter<boolean>;
  typeFilter: ReadonlySet<string>;
  toggleTypeFilter: (t: string) => void;
  sortKey: SlotSortKey;
  setSortKey: (k: SlotSortKey) => void;
  clearFilters: () => void;
  selectMode: boolean;
  setSelectMode: (b: boolean) => void;
  exitSelectMode: () => void;
  selectedKeys: ReadonlySet<SelectionKey>;
  setSelectedKeys: (s: ReadonlySet<SelectionKey>) => void;
  toggleSlotSelection: (c: SlotCard) => void;
  selectSlot: (id: number) => void;
  hoverPreview: boolean;
  setHoverCard: Setter<HoverPreview | undefined>;
  vaultEntryCount: number;
  vaultBoxes: VaultBox[];
  currentVaultBox: VaultBox | undefined;
  currentBoxEntryCount: number;
  moveMenuOpen: boolean;
  setMoveMenuOpen: Setter<boolean>;
  draggingEntryId: string | undefined;
  actions: VaultActions;
  shareSlotCard: (card: SlotCard) => void;
  // "Trade…" on a vault entry: only while signed in with at least one friend.
  offerTrade?: (entryId: string) => void;
  // "Where to train"
  targetLevel: number | undefined;
  setTargetLevel: (level: number) => void;
  locationsLoaded: boolean;
  locationsFailed: boolean;
  // The last import's refusal or failure, if any.
  importError?: string;
}

const sortOptions: [SlotSortKey, string][] = [
  ["slot", "Slot order"],
  ["dex", "Dex number"],
  ["level", "Level (high → low)"],
  ["name", "Name (A → Z)"],
  ["ot", "Original trainer"],
];

export function Workbench(p: WorkbenchProps) {
  return (
    <div class="lm-workbench">
      <GridCard {...p} />
      <DetailPanel {...p} />
    </div>
  );
}

function GridCard(p: WorkbenchProps) {
  const vault = p.currentView === "vault";
  const boxMode = !vault && p.collectionMode === "boxes";
  const wallpaper = boxMode && p.shownSaveBox ? wallpaperFor(p.shownSaveBox.wallpaperId) : undefined;
  let stateChip: string;
  if (vault) stateChip = p.currentBoxEntryCount > 0 ? "App vault" : "Box empty";
  else if (p.collectionMode === "party") stateChip = p.hasParty ? "Live party" : "No party data";
  else stateChip = p.shownSaveBox ? "Live box" : "No box data";
  const capacity = p.collectionMode === "party" ? 6 : p.shownSaveBox ? p.shownSaveBox.pokemon.length : 30;
  const countChip = vault
    ? `${p.vaultEntryCount} vault · ${p.currentBoxEntryCount} here`
    : `Occupied ${p.filledSlotCount}/${capacity}`;
  // An unreadable file has no slots to count, search or sort.
  const unreadable = !vault && p.loadedSave?.validity === "invalid";
  const showFilters = vault || (!!p.loadedSave && !unreadable);

  return (
    <section
      class={wallpaper ? "lm-grid-card lm-grid-card-wallpaper" : "lm-grid-card"}
      style={wallpaper ? { "--lm-wallpaper": wallpaper.gradient } : undefined}
    >
      <div class="lm-grid-head">
        {vault ? (
          <div class="lm-vault-head-title">
            <div class="lm-section-kicker">Collection</div>
            <h2>Stored Pokémon</h2>
          </div>
        ) : (
          <div class="lm-view-toggle" role="tablist" aria-label="Storage view selector">
            {(["boxes", "party"] as const).map((m) => (
              <button
                key={m}
                type="button"
                role="tab"
                aria-selected={p.collectionMode === m}
                class={p.collectionMode === m ? "lm-view-toggle-btn lm-view-toggle-btn-active" : "lm-view-toggle-btn"}
                disabled={m === "boxes" ? !p.hasSaveBoxes : !p.hasParty}
                onClick={() => p.setCollectionMode(m)}
              >
                {m === "boxes" ? "Boxes" : "Party"}
              </button>
            ))}
          </div>
        )}
        <div class="lm-grid-head-meta">
          <span class="lm-chip">{stateChip}</span>
          {wallpaper && <span class="lm-chip lm-wallpaper-chip" style={{ background: wallpaper.gradient }}>{wallpaper.name}</span>}
          {!unreadable && <span class="lm-chip">{countChip}</span>}
          <button
            type="button"
            class={p.selectMode ? "lm-select-toggle lm-select-toggle-active" : "lm-select-toggle"}
            onClick={() => (p.selectMode ? p.exitSelectMode() : p.setSelectMode(true))}
          >
            {p.selectMode ? "Cancel" : "Select"}
          </button>
        </div>
      </div>
      {showFilters && <FilterBar {...p} />}
      <GridArea {...p} />
    </section>
  );
}

function FilterBar(p: WorkbenchProps) {
  const vault = p.currentView === "vault";
  const options = vault ? [...sortOptions, ["recent", "Recently added"] as [SlotSortKey, string]] : sortOptions;
  return (
    <>
      <div class="lm-filter-bar">
        <input
          ref={p.searchInput}
          class="lm-search-input"
          type="search"
          value={p.searchText}
          placeholder="Search by name, dex #, or type... (press / to focus)"
          aria-label="Search Pokémon"
          onInput={(e) => p.setSearchText((e.currentTarget as HTMLInputElement).value)}
        />
        <label class="lm-sort-wrap">
          <span class="lm-sort-label">Sort</span>
          <select
            class="lm-sort-select"
            aria-label="Sort by"
            value={p.sortKey}
            onChange={(e) => p.setSortKey((e.currentTarget as HTMLSelectElement).value as SlotSortKey)}
          >
            {options.map(([k, label]) => <option key={k} value={k}>{label}</option>)}
          </select>
        </label>
        <button
          type="button"
          class={p.shinyOnly ? "lm-filter-toggle lm-filter-toggle-active" : "lm-filter-toggle"}
          aria-pressed={p.shinyOnly}
          onClick={() => p.setShinyOnly((v) => !v)}
        >
          <span class="lm-filter-star" aria-hidden="true">★</span> Shiny only
        </button>
        {(p.filtersActive || p.sortKey !== "slot") && (
          <button type="button" class="lm-filter-clear" onClick={p.clearFilters}>Clear</button>
        )}
      </div>
      <div class="lm-type-filter-row" role="group" aria-label="Filter by type">
        {typeFilterTypes.map((t) => {
          const on = p.typeFilter.has(t.toLowerCase());
          return (
            <button
              key={t}
              type="button"
              aria-pressed={on}
              class={`lm-type-filter-chip lm-type-${t.toLowerCase()}${on ? " lm-type-filter-chip-active" : ""}`}
              onClick={() => p.toggleTypeFilter(t)}
            >
              {t}
            </button>
          );
        })}
      </div>
    </>
  );
}

function EmptyState({ title, children }: { title: string; children?: preact.ComponentChildren }) {
  return (
    <div class="lm-grid-empty">
      <EmptyBall large />
      <h3>{title}</h3>
      <p>{children}</p>
    </div>
  );
}

function GridArea(p: WorkbenchProps) {
  const vault = p.currentView === "vault";
  if (!vault && !p.loadedSave && p.importError) return <EmptyState title={saveTexts.unreadTitle}>{saveTexts.refusedBody}</EmptyState>;
  if (!vault && !p.loadedSave) {
    return <EmptyState title="No save imported">Click <b>Import save</b> {saveTexts.loadFile} <span class="lm-nowrap">{saveTexts.generations}</span>{saveTexts.emptyStateRest}</EmptyState>;
  }
  if (vault && p.vaultEntryCount === 0) {
    return <EmptyState title="Vault is empty">Import a save, then use <b>Send to Vault</b> or <b>Add (copy)</b> from any Pokémon's detail panel to store it here.</EmptyState>;
  }
  if (vault && p.currentBoxEntryCount === 0) {
    return <EmptyState title="Box empty">Nothing stored in <b>{boxName(p.currentVaultBox) ?? "this box"}</b> yet.</EmptyState>;
  }
  if (!vault && p.activeSlots.length === 0 && p.loadedSave?.validity === "invalid") {
    return <EmptyState title={saveTexts.unreadTitle}><b>{p.loadedSave.fileName}</b>: {p.loadedSave.status}</EmptyState>;
  }
  if (p.activeSlots.length === 0) {
    return <EmptyState title="Nothing here">{`This save has no data for the ${p.collectionMode === "party" ? "party" : "selected box"}.`}</EmptyState>;
  }
  if (p.visibleSlots.length === 0) {
    return <EmptyState title="No matches">No Pokémon match the current filter.</EmptyState>;
  }
  return <SlotGrid {...p} />;
}

// A vault box may hold hundreds of entries: the first screens are drawn at once and the rest
// as the grid's end comes near the viewport, so a box switch or a keystroke never waits for
// slots nobody can see yet.
const firstSlots = 24;
const moreSlots = 120;

function useProgressiveCount(list: readonly unknown[]): [number, (el: HTMLElement | null) => void] {
  const state = useRef({ list, count: firstSlots });
  if (state.current.list !== list) state.current = { list, count: firstSlots };
  const [, redraw] = useState(0);
  const observer = useRef<IntersectionObserver | null>(null);
  const sentinel = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    observer.current = new IntersectionObserver((seen) => {
      if (!seen.some((e) => e.isIntersecting)) return;
      state.current.count += moreSlots;
      redraw((n) => n + 1);
    }, { rootMargin: "800px" });
    observer.current.observe(el);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);
  // Without an observer (an old web view) everything is drawn.
  const count = typeof IntersectionObserver === "function" ? state.current.count : list.length;
  return [count, sentinel];
}

function SlotGrid(p: WorkbenchProps) {
  const vault = p.currentView === "vault";
  const [count, sentinel] = useProgressiveCount(p.visibleSlots);
  const shown = count >= p.visibleSlots.length ? p.visibleSlots : p.visibleSlots.slice(0, count);
  return (
    <>
      {p.selectMode && <BulkBar {...p} />}
      <div class={!vault && p.collectionMode === "party" ? "lm-grid lm-grid-party" : "lm-grid"}>
        {/* Keyed by position: another box reuses the buttons; each sprite is keyed by its own file. */}
        {shown.map((c, i) => {
          const key = selectionKey(c, p.saveBoxIndex);
          const draggable = vault && !!c.vaultId && !p.selectMode;
          return (
            <Slot
              key={i}
              card={c}
              selected={c.id === p.selectedSlotId}
              checked={key !== undefined && p.selectedKeys.has(key)}
              tickable={key !== undefined}
              selectMode={p.selectMode}
              hoverable={!!c.name && p.hoverPreview && !p.selectMode}
              draggable={draggable}
              dragging={draggable && p.draggingEntryId === c.vaultId}
              selectSlot={p.selectSlot}
              toggleSlotSelection={p.toggleSlotSelection}
              setHoverCard={p.setHoverCard}
              actions={p.actions}
            />
          );
        })}
      </div>
      {shown.length < p.visibleSlots.length && <div class="lm-grid-more" ref={sentinel} aria-hidden="true" />}
    </>
  );
}

function BulkBar(p: WorkbenchProps) {
  const vault = p.currentView === "vault";
  const none = p.selectedKeys.size === 0;
  const others = p.vaultBoxes.filter((b) => b.id !== p.currentVaultBox?.id);
  return (
    <div class="lm-bulk-bar">
      <span class="lm-bulk-count">{p.selectedKeys.size} selected</span>
      <div class="lm-bulk-actions">
        <button type="button" class="lm-topbar-action" onClick={() => p.setSelectedKeys(p.actions.selectAllVisible())}>Select all visible</button>
        <button type="button" class="lm-topbar-action" disabled={none} onClick={() => p.setSelectedKeys(new Set())}>Clear</button>
        {!vault && <button type="button" class="lm-primary-action" disabled={none} onClick={p.actions.bulkAddToVault}>Add to Vault</button>}
        {vault && p.vaultBoxes.length > 1 && (
          <label class="lm-topbar-action lm-topbar-action-label">
            Move to
            <select
              class="lm-bulk-move-select"
              aria-label="Move selected to box"
              value=""
              disabled={none}
              onChange={(e) => {
                const el = e.currentTarget as HTMLSelectElement;
                const id = el.value;
                el.value = "";
                if (id) p.actions.bulkMoveToBox(id);
              }}
            >
              <option value="">Choose box…</option>
              {others.map((b) => <option key={b.id} value={b.id}>{boxName(b) ?? ""}</option>)}
            </select>
          </label>
        )}
        {vault && <button type="button" class="lm-ghost-action" disabled={none} onClick={() => void p.actions.bulkRemoveFromVault()}>Remove</button>}
      </div>
    </div>
  );
}

// The image is never a drag of its own: a card is dragged as the card, whether its sprite has
// loaded, is still loading (the browser would start no drag at all) or failed.
function Sprite({ card, cls, fallbackCls }: { card: SlotCard; cls: string; fallbackCls: string }) {
  if (card.spriteUrl) {
    return <SpriteImage key={card.spriteUrl} class={cls} src={card.spriteUrl} fallbackSrc={card.spriteFallbackUrl} alt={card.name ?? ""} draggable={false} />;
  }
  return <div class={fallbackCls} aria-hidden="true">{(card.name ?? "").slice(0, 2).toUpperCase()}</div>;
}

function HpBar({ current, max, cls }: { current: number; max: number; cls: string }) {
  return (
    <div class={`${cls} lm-stat-bar lm-stat-bar-hp-${hpBand(current, max)}`}>
      <div class="lm-stat-bar-fill" style={{ width: `${hpPercent(current, max)}%` }} />
    </div>
  );
}

interface SlotProps {
  card: SlotCard;
  selected: boolean;
  checked: boolean;
  tickable: boolean;
  selectMode: boolean;
  hoverable: boolean;
  draggable: boolean;
  dragging: boolean;
  selectSlot: (id: number) => void;
  toggleSlotSelection: (c: SlotCard) => void;
  setHoverCard: Setter<HoverPreview | undefined>;
  actions: VaultActions;
}

// Memoised: the hover card re-renders the page on every pointer move, the slots need not.
const Slot = memo(function Slot(p: SlotProps) {
  const c = p.card;
  const checked = p.checked;
  const key = p.tickable ? true : undefined;
  const badges = slotBadges(c);
  const cls = ["lm-slot"];
  if (p.selected) cls.push("lm-slot-selected");
  if (checked) cls.push("lm-slot-checked");
  if (c.isShiny) cls.push("lm-slot-shiny");
  if (c.isBadEgg) cls.push("lm-slot-danger");
  const draggable = p.draggable;
  if (draggable) cls.push("lm-slot-draggable");
  if (p.dragging) cls.push("lm-slot-dragging");
  const hoverable = p.hoverable;
  const onClick = () => (p.selectMode ? p.toggleSlotSelection(c) : p.selectSlot(c.id));
  const level = typeof c.level === "number" && c.level !== 0 ? `Lv. ${c.level}` : c.badgeText;
  return (
    <button
      type="button"
      class={cls.join(" ")}
      onClick={onClick}
      aria-pressed={p.selectMode ? checked : p.selected}
      onPointerEnter={hoverable ? (e) => p.setHoverCard({ slot: c, x: e.clientX, y: e.clientY }) : undefined}
      onPointerMove={hoverable ? (e) => p.setHoverCard((h) => (h && h.slot === c ? { slot: c, x: e.clientX, y: e.clientY } : h)) : undefined}
      onPointerLeave={c.name ? () => p.setHoverCard(undefined) : undefined}
      draggable={draggable}
      onDragStart={draggable ? (e) => {
        if (e.dataTransfer) {
          e.dataTransfer.effectAllowed = "move";
          e.dataTransfer.setData("text/plain", c.vaultId!);
        }
        p.actions.startEntryDrag(c.vaultId!);
        p.setHoverCard(undefined);
      } : undefined}
      onDragEnd={draggable ? () => p.actions.endEntryDrag() : undefined}
    >
      {p.selectMode && key !== undefined && (
        <span class={checked ? "lm-slot-checkbox lm-slot-checkbox-checked" : "lm-slot-checkbox"} aria-hidden="true">{checked ? "✓" : ""}</span>
      )}
      <span class="lm-slot-number">{c.id}</span>
      {c.gender && <span class={`lm-gender-badge lm-gender-${c.gender}`} aria-label={c.gender}>{genderSymbol(c.gender)}</span>}
      {c.name ? (
        <>
          <div class="lm-slot-sprite-wrap"><Sprite card={c} cls="lm-slot-sprite" fallbackCls="lm-slot-fallback" /></div>
          <div class="lm-slot-badges" aria-hidden={badges.length === 0 ? "true" : undefined}>
            {badges.map((b) => <span key={b} class={`lm-mini-badge lm-mini-badge-${badgeModifier(b)}`}>{b}</span>)}
          </div>
          <div class="lm-slot-footer">
            <div class="lm-slot-name" style={{ "--lm-name-len": Math.max(6, [...c.name].length) }} title={c.name}>{c.name}</div>
            <div class="lm-slot-meta">
              <span class="lm-slot-dex">{c.dexNo}</span>
              <span class="lm-slot-level">{level}</span>
            </div>
          </div>
          {typeof c.currentHp === "number" && typeof c.maxHp === "number" && <HpBar current={c.currentHp} max={c.maxHp} cls="lm-slot-hp" />}
        </>
      ) : (
        <div class="lm-empty-slot"><EmptyBall /></div>
      )}
    </button>
  );
});

// ---------------- detail panel ----------------

function InfoCard({ title, children }: { title: string; children?: preact.ComponentChildren }) {
  return (
    <div class="lm-info-card">
      <div class="lm-info-card-title">{title}</div>
      {children}
    </div>
  );
}

function Row({ label, value }: { label: string; value: unknown }) {
  const v = value === undefined || value === null || value === "" ? "--" : String(value);
  return <div class="lm-info-row"><span>{label}</span><strong>{v}</strong></div>;
}

const statRows: [keyof NonNullable<SlotCard["ivs"]>, string][] = [
  ["hp", "HP"], ["attack", "Attack"], ["defense", "Defense"], ["speed", "Speed"], ["spAttack", "Sp. Atk"], ["spDefense", "Sp. Def"],
];

function StatCard({ title, block, max }: { title: string; block: NonNullable<SlotCard["ivs"]>; max: number }) {
  const total = statRows.reduce((s, [k]) => s + (Number(block[k]) || 0), 0);
  return (
    <InfoCard title={title}>
      {statRows.map(([k, label]) => <Row key={k} label={label} value={block[k]} />)}
      <Row label="Total" value={`${total}/${max}`} />
    </InfoCard>
  );
}

function ShareButton(p: WorkbenchProps & { card: SlotCard }) {
  return <button type="button" class="lm-topbar-action" title="Download a PNG share card" onClick={() => p.shareSlotCard(p.card)}>Share card</button>;
}

function VaultEntryActions(p: WorkbenchProps & { card: SlotCard }) {
  const c = p.card;
  const others = p.vaultBoxes.filter((b) => b.id !== p.currentVaultBox?.id);
  const moveButton = useRef<HTMLButtonElement>(null);
  return (
    <div class="lm-detail-actions">
      <ShareButton {...p} />
      {p.vaultBoxes.length > 1 && (
        <div class="lm-move-wrap">
          <button
            ref={moveButton}
            type="button"
            class="lm-primary-action"
            aria-haspopup="menu"
            aria-expanded={p.moveMenuOpen}
            onClick={() => p.setMoveMenuOpen((v) => !v)}
          >
            Move to box…
          </button>
          {p.moveMenuOpen && (
            <AnchoredMenu anchor={moveButton} class="lm-move-menu" label="Move to box">
              {others.map((b) => (
                <button key={b.id} type="button" role="menuitem" class="lm-move-menu-item" onClick={() => p.actions.moveVaultEntry(c.vaultId!, b.id)}>
                  {boxName(b) ?? ""}
                </button>
              ))}
            </AnchoredMenu>
          )}
        </div>
      )}
      {p.offerTrade && (
        <button type="button" class="lm-primary-action" title={socialTexts.tradeActionTooltip} onClick={() => p.offerTrade!(c.vaultId!)}>
          {socialTexts.tradeAction}
        </button>
      )}
      <button type="button" class="lm-ghost-action" onClick={() => void p.actions.removeVaultEntry(c.vaultId!, c.name)}>Remove from Vault</button>
    </div>
  );
}

function DetailPanel(p: WorkbenchProps) {
  const c = p.selectedSlot;
  // Where the card scrolls on its own, another creature is shown from the card's top.
  const shown = c ? `${p.currentView}:${c.vaultId ?? ""}:${p.collectionMode}:${p.saveBoxIndex}:${c.id}` : "";
  const { ref: card, onScroll } = useScrollToTopOn(shown);
  if (!c || !c.name) {
    return (
      <aside ref={card} class="lm-detail-card" onScroll={onScroll}>
        <div class="lm-empty-details">
          <EmptyBall large />
          <h3>No Pokémon</h3>
          <p>Select a filled slot to view details.</p>
        </div>
      </aside>
    );
  }
  const vault = p.currentView === "vault";
  const place = vault ? "Entry" : p.collectionMode === "party" ? "Party Slot" : "Slot";
  const tag = vault ? "Vault" : p.collectionMode === "party" ? "Party" : "Box";
  const badges = slotBadges(c);
  const save = p.loadedSave;
  const trainerId = c.source === "vault" ? c.vaultSource?.trainerId : save?.trainerId;
  const src = c.source === "vault" ? c.vaultSource : undefined;
  const origin = src && typeof src.slotId === "number"
    ? src.slotType === "party"
      ? `Party slot ${src.slotId}`
      : `Box ${(typeof src.boxIndex === "number" ? src.boxIndex : 0) + 1}, slot ${src.slotId}`
    : "";
  return (
    <aside ref={card} class={c.isShiny ? "lm-detail-card lm-detail-card-shiny" : "lm-detail-card"} aria-label="Details" onScroll={onScroll}>
      <div class="lm-detail-head">
        <div>
          <div class="lm-section-kicker">{vault ? "Vault Entry" : "Selected Slot"}</div>
          <h2>{c.name}</h2>
          <div class="lm-detail-note">{c.dexNo} | Lv. {c.level ?? "--"} | {place} {c.id}</div>
        </div>
        <span class="lm-detail-slot-tag">{tag}</span>
      </div>
      {c.source === "live" && (
        <div class="lm-detail-actions">
          <button type="button" class="lm-primary-action" title={saveTexts.sendTooltip} onClick={() => p.actions.addSlotToVault(c, true)}>Send to Vault</button>
          <button type="button" class="lm-topbar-action" title="Copy to vault without marking as transferred" onClick={() => p.actions.addSlotToVault(c, false)}>Add (copy)</button>
          <ShareButton {...p} card={c} />
        </div>
      )}
      {c.source === "vault" && c.vaultId && <VaultEntryActions {...p} card={c} />}
      {c.source === "vault" && !c.vaultId && <div class="lm-detail-actions"><ShareButton {...p} card={c} /></div>}
      {badges.length > 0 && (
        <div class="lm-detail-badges">
          {badges.map((b) => <span key={b} class={`lm-badge lm-badge-${badgeModifier(b)}`}>{b}</span>)}
        </div>
      )}
      <div class={c.isShiny ? "lm-detail-hero lm-detail-hero-shiny" : "lm-detail-hero"}>
        <Sprite card={c} cls="lm-detail-sprite" fallbackCls="lm-detail-fallback" />
      </div>
      {c.types && c.types.length > 0 && (
        <div class="lm-type-row">
          {c.types.map((t) => <span key={t} class={`lm-type-pill lm-type-${t.toLowerCase()}`}>{t}</span>)}
        </div>
      )}
      <InfoCard title="Details">
        <Row label="Species" value={c.speciesLabel || c.name} />
        <Row label="Nickname" value={c.name} />
        <Row label="Nature" value={c.nature} />
        <Row label="Ability" value={c.ability ? c.ability + (c.isHiddenAbility ? " (Hidden)" : "") : undefined} />
        <Row label="Held Item" value={c.heldItem} />
      </InfoCard>
      {c.ivs && <StatCard title="IVs (max 31)" block={c.ivs} max={186} />}
      {c.evs && <StatCard title="EVs (max 252 per stat, 510 total)" block={c.evs} max={510} />}
      <InfoCard title="Moves">
        {(c.moves ?? []).map((m, i) => <Row key={i} label={m.name} value={m.pp} />)}
      </InfoCard>
      <WhereToTrain
        gameName={c.source === "vault" ? c.vaultSource?.gameName : save?.gameName}
        level={c.level}
        targetLevel={p.targetLevel}
        setTargetLevel={p.setTargetLevel}
        locationsLoaded={p.locationsLoaded}
        locationsFailed={p.locationsFailed}
      />
      <InfoCard title="Trainer">
        <Row label="OT" value={c.otName || save?.trainerName} />
        <Row label="ID No." value={formatTrainerId(trainerId)} />
        <Row label="Friendship" value={c.friendship} />
      </InfoCard>
      {src && (
        <InfoCard title="Source">
          <Row label="From Save" value={src.fileName} />
          <Row label="Game" value={src.gameName} />
          <Row label="Trainer" value={src.trainerName} />
          <Row label="Origin" value={origin} />
          {typeof c.vaultAddedAt === "number" && <Row label="Stored" value={relativeTime(c.vaultAddedAt)} />}
        </InfoCard>
      )}
      {(c.hpLabel || c.statusLabel) && (
        <InfoCard title="Party Data">
          {typeof c.currentHp === "number" && typeof c.maxHp === "number" && (
            <div class="lm-info-row lm-info-row-stacked">
              <div class="lm-stat-head"><span>HP</span><strong>{c.currentHp}/{c.maxHp}</strong></div>
              <HpBar current={c.currentHp} max={c.maxHp} cls="lm-detail-hp" />
            </div>
          )}
          <Row label="Status" value={c.statusLabel} />
          <StatBarRow label="Attack" value={c.attackStat} />
          <StatBarRow label="Defense" value={c.defenseStat} />
          <StatBarRow label="Speed" value={c.speedStat} />
          <StatBarRow label="Sp. Atk" value={c.spAttackStat} />
          <StatBarRow label="Sp. Def" value={c.spDefenseStat} />
        </InfoCard>
      )}
    </aside>
  );
}

// Names for the crash report's component stack (the bundle shortens function names).
VaultEntryActions.displayName = "VaultEntryActions";
ShareButton.displayName = "ShareButton";
BulkBar.displayName = "BulkBar";
SlotGrid.displayName = "SlotGrid";
PlaceholderBody.displayName = "PlaceholderBody";
Workbench.displayName = "Workbench";
GridCard.displayName = "GridCard";
FilterBar.displayName = "FilterBar";
GridArea.displayName = "GridArea";
(Slot as { displayName?: string }).displayName = "Slot";
DetailPanel.displayName = "DetailPanel";
