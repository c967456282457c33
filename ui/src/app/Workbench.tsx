// The body of the save and vault views: grid card (head, filters, grid) and detail panel.
import { isValidElement, type Ref, type RefObject } from "preact";
import { memo } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import type { SaveBox, SaveSummary } from "../core/records";
import type { VaultBox } from "../vault";
import { selectionRemoval, type VaultActions } from "../vault/actions";
import { saveTexts } from "../save/texts";
import { vaultTexts } from "../vault/texts";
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
import { forgetDragImage, prepareDragImage, setCardDragImage } from "./dragImage";
import type { AppView, HoverPreview } from "./types";
import { socialTexts } from "../social/texts";
import { WhereToTrain } from "../encounters/WhereToTrain";
import { AnchoredMenu, useScrollToTopOn } from "../common/popup";
import { FileName } from "../common/FileName";
import { useProgressiveCount } from "../common/progressive";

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

// What is shown: the view, and in the save view the loaded save's part and box. Both parts read it.
export interface ShownPlace {
  currentView: AppView;
  loadedSave: SaveSummary | undefined;
  collectionMode: CollectionMode;
  setCollectionMode: (m: CollectionMode) => void;
  shownSaveBox: SaveBox | undefined;
  hasSaveBoxes: boolean;
  hasParty: boolean;
  saveBoxIndex: number;
  // The last import's refusal or failure, if any.
  importError?: string;
}

// The cards of the shown box or party, in the grid's order, and the selected one.
export interface SlotLists {
  activeSlots: SlotCard[];
  visibleSlots: SlotCard[];
  selectedSlotId: number;
  filledSlotCount: number;
  selectSlot: (id: number) => void;
}

export interface SlotFilters {
  searchText: string;
  setSearchText: (s: string) => void;
  searchInput: Ref<HTMLInputElement>;
  shinyOnly: boolean;
  setShinyOnly: Setter<boolean>;
  typeFilter: ReadonlySet<string>;
  toggleTypeFilter: (t: string) => void;
  sortKey: SlotSortKey;
  setSortKey: (k: SlotSortKey) => void;
  filtersActive: boolean;
  clearFilters: () => void;
}

// Select mode and its ticked cards.
export interface SlotSelection {
  selectMode: boolean;
  setSelectMode: (b: boolean) => void;
  exitSelectMode: () => void;
  selectedKeys: ReadonlySet<SelectionKey>;
  setSelectedKeys: (s: ReadonlySet<SelectionKey>) => void;
  toggleSlotSelection: (c: SlotCard) => void;
}

export interface HoverFeed {
  enabled: boolean;
  set: Setter<HoverPreview | undefined>;
  hold: (on: boolean) => void;
}

// The vault's boxes and the handlers that change it.
export interface VaultRoom {
  entryCount: number;
  boxes: VaultBox[];
  currentBox: VaultBox | undefined;
  currentBoxEntryCount: number;
  actions: VaultActions;
  draggingEntryId: string | undefined;
  moveMenuOpen: boolean;
  setMoveMenuOpen: Setter<boolean>;
  // "Trade…" on a vault entry: only while signed in with at least one friend.
  offerTrade?: (entryId: string) => void;
  // The entry whose "Remove from Vault" is checking for pending trades.
  removalChecking?: string;
}

// The detail panel's "Where to train" card.
export interface TrainingTarget {
  targetLevel: number | undefined;
  setTargetLevel: (level: number) => void;
  locationsLoaded: boolean;
  locationsFailed: boolean;
}

export interface WorkbenchProps {
  shown: ShownPlace;
  slots: SlotLists;
  filters: SlotFilters;
  selection: SlotSelection;
  hover: HoverFeed;
  vault: VaultRoom;
  selectedSlot: SlotCard | undefined;
  training: TrainingTarget;
  shareSlotCard: (card: SlotCard) => void;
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
      <GridCard shown={p.shown} slots={p.slots} filters={p.filters} selection={p.selection} hover={p.hover} vault={p.vault} />
      <DetailPanel shown={p.shown} card={p.selectedSlot} vault={p.vault} training={p.training} shareSlotCard={p.shareSlotCard} />
    </div>
  );
}

type GridCardProps = Pick<WorkbenchProps, "shown" | "slots" | "filters" | "selection" | "hover" | "vault">;

function GridCard({ shown, slots, filters, selection, hover, vault }: GridCardProps) {
  const inVault = shown.currentView === "vault";
  const boxMode = !inVault && shown.collectionMode === "boxes";
  const wallpaper = boxMode && shown.shownSaveBox ? wallpaperFor(shown.shownSaveBox.wallpaperId) : undefined;
  let stateChip: string;
  if (inVault) stateChip = vault.currentBoxEntryCount > 0 ? "App vault" : "Box empty";
  else if (shown.collectionMode === "party") stateChip = shown.hasParty ? "Live party" : "No party data";
  else stateChip = shown.shownSaveBox ? "Live box" : "No box data";
  const capacity = shown.collectionMode === "party" ? 6 : shown.shownSaveBox ? shown.shownSaveBox.pokemon.length : 30;
  const countChip = inVault
    ? `${vault.entryCount} vault · ${vault.currentBoxEntryCount} here`
    : `Occupied ${slots.filledSlotCount}/${capacity}`;
  // An unreadable file has no slots to count, search or sort.
  const unreadable = !inVault && shown.loadedSave?.validity === "invalid";
  const showFilters = inVault || (!!shown.loadedSave && !unreadable);

  return (
    <section
      class={wallpaper ? "lm-grid-card lm-grid-card-wallpaper" : "lm-grid-card"}
      style={wallpaper ? { "--lm-wallpaper": wallpaper.gradient } : undefined}
    >
      <div class="lm-grid-head">
        {inVault ? (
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
                aria-selected={shown.collectionMode === m}
                class={shown.collectionMode === m ? "lm-view-toggle-btn lm-view-toggle-btn-active" : "lm-view-toggle-btn"}
                disabled={m === "boxes" ? !shown.hasSaveBoxes : !shown.hasParty}
                onClick={() => shown.setCollectionMode(m)}
              >
                {m === "boxes" ? "Boxes" : "Party"}
              </button>
            ))}
          </div>
        )}
        <div class="lm-grid-head-meta">
          <span class="lm-chip">{stateChip}</span>
          {wallpaper && <span class="lm-chip lm-wallpaper-chip" style={{ background: wallpaper.gradient }}>{wallpaper.name}</span>}
          {/* A save view with no save, or a file that could not be read, has nothing to count. */}
          {!unreadable && (inVault || shown.loadedSave) && <span class="lm-chip">{countChip}</span>}
          <button
            type="button"
            class={selection.selectMode ? "lm-select-toggle lm-select-toggle-active" : "lm-select-toggle"}
            onClick={() => (selection.selectMode ? selection.exitSelectMode() : selection.setSelectMode(true))}
          >
            {selection.selectMode ? "Cancel" : "Select"}
          </button>
        </div>
      </div>
      {showFilters && <FilterBar filters={filters} inVault={inVault} />}
      <GridArea shown={shown} slots={slots} selection={selection} hover={hover} vault={vault} />
    </section>
  );
}

function FilterBar({ filters: f, inVault }: { filters: SlotFilters; inVault: boolean }) {
  const options = inVault ? [...sortOptions, ["recent", "Recently added"] as [SlotSortKey, string]] : sortOptions;
  return (
    <>
      <div class="lm-filter-bar">
        <input
          ref={f.searchInput}
          class="lm-search-input"
          type="search"
          value={f.searchText}
          placeholder="Search by name, dex #, or type... (press / to focus)"
          aria-label="Search Pokémon"
          onInput={(e) => f.setSearchText((e.currentTarget as HTMLInputElement).value)}
        />
        <label class="lm-sort-wrap">
          <span class="lm-sort-label">Sort</span>
          <select
            class="lm-sort-select"
            aria-label="Sort by"
            value={f.sortKey}
            onChange={(e) => f.setSortKey((e.currentTarget as HTMLSelectElement).value as SlotSortKey)}
          >
            {options.map(([k, label]) => <option key={k} value={k}>{label}</option>)}
          </select>
        </label>
        <button
          type="button"
          class={f.shinyOnly ? "lm-filter-toggle lm-filter-toggle-active" : "lm-filter-toggle"}
          aria-pressed={f.shinyOnly}
          onClick={() => f.setShinyOnly((v) => !v)}
        >
          <span class="lm-filter-star" aria-hidden="true">★</span> Shiny only
        </button>
        {(f.filtersActive || f.sortKey !== "slot") && (
          <button type="button" class="lm-filter-clear" onClick={f.clearFilters}>Clear</button>
        )}
      </div>
      <div class="lm-type-filter-row" role="group" aria-label="Filter by type">
        {typeFilterTypes.map((t) => {
          const on = f.typeFilter.has(t.toLowerCase());
          return (
            <button
              key={t}
              type="button"
              aria-pressed={on}
              class={`lm-type-filter-chip lm-type-${t.toLowerCase()}${on ? " lm-type-filter-chip-active" : ""}`}
              onClick={() => f.toggleTypeFilter(t)}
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

type GridAreaProps = Pick<WorkbenchProps, "shown" | "slots" | "selection" | "hover" | "vault">;

function GridArea(p: GridAreaProps) {
  const { shown, slots, vault } = p;
  const inVault = shown.currentView === "vault";
  const save = shown.loadedSave;
  if (!inVault && !save && shown.importError) return <EmptyState title={saveTexts.unreadTitle}>{saveTexts.refusedBody}</EmptyState>;
  if (!inVault && !save) {
    return <EmptyState title="No save imported">Click <b>Import save</b> {saveTexts.loadFile} <span class="lm-nowrap">{saveTexts.generations}</span>{saveTexts.emptyStateRest}</EmptyState>;
  }
  if (inVault && vault.entryCount === 0) {
    return <EmptyState title="Vault is empty">Import a save, then use <b>Send to Vault</b> or <b>Add (copy)</b> from any Pokémon's detail panel to store it here.</EmptyState>;
  }
  if (inVault && vault.currentBoxEntryCount === 0) {
    return <EmptyState title="Box empty">Nothing stored in <b>{boxName(vault.currentBox) ?? "this box"}</b> yet.</EmptyState>;
  }
  if (!inVault && slots.activeSlots.length === 0 && save?.validity === "invalid") {
    return <EmptyState title={saveTexts.unreadTitle}><b><FileName name={save.fileName} /></b>: {save.status}</EmptyState>;
  }
  if (slots.activeSlots.length === 0) {
    return <EmptyState title="Nothing here">{`This save has no data for the ${shown.collectionMode === "party" ? "party" : "selected box"}.`}</EmptyState>;
  }
  if (slots.visibleSlots.length === 0) {
    return <EmptyState title="No matches">No Pokémon match the current filter.</EmptyState>;
  }
  return <SlotGrid {...p} />;
}

// A vault box may hold hundreds of entries: the first screens are drawn at once and the rest
// as the grid's end comes near the viewport, so a box switch or a keystroke never waits for
// slots nobody can see yet.
function SlotGrid({ shown, slots, selection, hover, vault }: GridAreaProps) {
  const inVault = shown.currentView === "vault";
  const [count, sentinel] = useProgressiveCount(slots.visibleSlots);
  const drawn = count >= slots.visibleSlots.length ? slots.visibleSlots : slots.visibleSlots.slice(0, count);
  const selectMode = selection.selectMode;
  return (
    <>
      {selectMode && <BulkBar inVault={inVault} selection={selection} vault={vault} />}
      <div class={!inVault && shown.collectionMode === "party" ? "lm-grid lm-grid-party" : "lm-grid"}>
        {/* Keyed by position: another box reuses the buttons; each sprite is keyed by its own file. */}
        {drawn.map((c, i) => {
          const key = selectionKey(c, shown.saveBoxIndex);
          const draggable = inVault && !!c.vaultId && !selectMode;
          return (
            <Slot
              key={i}
              card={c}
              selected={c.id === slots.selectedSlotId}
              checked={key !== undefined && selection.selectedKeys.has(key)}
              tickable={key !== undefined}
              selectMode={selectMode}
              hoverable={!!c.name && hover.enabled && !selectMode}
              draggable={draggable}
              dragging={draggable && vault.draggingEntryId === c.vaultId}
              selectSlot={slots.selectSlot}
              toggleSlotSelection={selection.toggleSlotSelection}
              setHoverCard={hover.set}
              holdHover={hover.hold}
              actions={vault.actions}
            />
          );
        })}
      </div>
      {drawn.length < slots.visibleSlots.length && <div class="lm-grid-more" ref={sentinel} aria-hidden="true" />}
    </>
  );
}

function BulkBar({ inVault, selection, vault }: { inVault: boolean; selection: SlotSelection; vault: VaultRoom }) {
  const none = selection.selectedKeys.size === 0;
  const others = vault.boxes.filter((b) => b.id !== vault.currentBox?.id);
  const actions = vault.actions;
  return (
    <div class="lm-bulk-bar">
      <span class="lm-bulk-count">{selection.selectedKeys.size} selected</span>
      <div class="lm-bulk-actions">
        <button type="button" class="lm-topbar-action" onClick={() => selection.setSelectedKeys(actions.selectAllVisible())}>Select all visible</button>
        <button type="button" class="lm-topbar-action" disabled={none} onClick={() => selection.setSelectedKeys(new Set())}>Clear</button>
        {!inVault && <button type="button" class="lm-primary-action" disabled={none} onClick={actions.bulkAddToVault}>Add to Vault</button>}
        {inVault && vault.boxes.length > 1 && <BulkMoveMenu boxes={others} disabled={none} move={actions.bulkMoveToBox} />}
        {inVault && <BulkRemoveButton disabled={none} checking={vault.removalChecking === selectionRemoval} remove={() => void actions.bulkRemoveFromVault()} />}
      </div>
    </div>
  );
}

// A menu the page draws, as the detail panel's "Move to box…" is: the web view's own popup of a
// choice takes the web process down when the choice leaves the page while handling its pick
// (which the move does, ending select mode).
function BulkMoveMenu({ boxes, disabled, move }: { boxes: VaultBox[]; disabled: boolean; move: (boxId: string) => void }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = open && !disabled;
  useEffect(() => {
    if (!menu) return;
    // Escape closes this menu only, before the window's shortcuts see the key.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    const onDown = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (!button.current?.contains(t) && !t?.closest?.(".lm-bulk-move-menu")) setOpen(false);
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onDown, true);
    };
  }, [menu]);
  return (
    <BoxMenuButton
      button={button} text="Move to…" buttonLabel="Move selected to box" label="Move selected to box" buttonClass="lm-topbar-action" menuClass="lm-move-menu lm-bulk-move-menu"
      open={menu} toggle={() => setOpen((v) => !v)} disabled={disabled} boxes={boxes} pick={(id) => { setOpen(false); move(id); }}
    />
  );
}

// A button with the menu of boxes it opens, drawn by the page beside it.
function BoxMenuButton(p: {
  button: RefObject<HTMLButtonElement>; text: string; buttonLabel?: string; label: string; buttonClass: string; menuClass: string;
  open: boolean; toggle: () => void; disabled?: boolean; boxes: VaultBox[]; pick: (boxId: string) => void;
}) {
  return (
    <div class="lm-move-wrap">
      <button
        ref={p.button}
        type="button"
        class={p.buttonClass}
        aria-label={p.buttonLabel}
        aria-haspopup="menu"
        aria-expanded={p.open}
        disabled={p.disabled}
        onClick={p.toggle}
      >
        {p.text}
      </button>
      {p.open && (
        <AnchoredMenu anchor={p.button} class={p.menuClass} label={p.label}>
          {p.boxes.map((b) => (
            <button key={b.id} type="button" role="menuitem" class="lm-move-menu-item" title={boxName(b) ?? ""} onClick={() => p.pick(b.id)}>
              {boxName(b) ?? ""}
            </button>
          ))}
        </AnchoredMenu>
      )}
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
  holdHover: (on: boolean) => void;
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
  const onClick = (e: MouseEvent) => {
    if (p.selectMode) p.toggleSlotSelection(c);
    else p.selectSlot(c.id);
    // Selected, it looks otherwise: its drag image follows.
    if (draggable) prepareDragImage(e.currentTarget as HTMLElement);
  };
  const level = typeof c.level === "number" && c.level !== 0 ? `Lv. ${c.level}` : c.badgeText;
  return (
    <button
      type="button"
      class={cls.join(" ")}
      onClick={onClick}
      aria-pressed={p.selectMode ? checked : p.selected}
      onPointerEnter={hoverable || draggable ? (e) => {
        if (hoverable) p.setHoverCard({ slot: c, x: e.clientX, y: e.clientY });
        if (draggable) prepareDragImage(e.currentTarget);
      } : undefined}
      // The card under the pointer, also when the grid changed beneath a pointer that stood still.
      onPointerMove={hoverable ? (e) => p.setHoverCard({ slot: c, x: e.clientX, y: e.clientY }) : undefined}
      onPointerLeave={c.name ? (e) => {
        p.setHoverCard(undefined);
        if (draggable) forgetDragImage(e.currentTarget);
      } : undefined}
      draggable={draggable}
      onDragStart={draggable ? (e) => {
        if (e.dataTransfer) {
          e.dataTransfer.effectAllowed = "move";
          e.dataTransfer.setData("text/plain", c.vaultId!);
          setCardDragImage(e, e.currentTarget);
        }
        p.actions.startEntryDrag(c.vaultId!);
        p.holdHover(true);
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
  const v = value === undefined || value === null || value === "" ? "--" : isValidElement(value) ? value : String(value);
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

function ShareButton({ card, share }: { card: SlotCard; share: (card: SlotCard) => void }) {
  return <button type="button" class="lm-topbar-action" title="Download a PNG share card" onClick={() => share(card)}>Share card</button>;
}

// As wide as its check's text, so the bar does not move under the pointer while that shows.
function BulkRemoveButton({ disabled, checking, remove }: { disabled: boolean; checking: boolean; remove: () => void }) {
  return (
    <button type="button" class="lm-ghost-action lm-steady-label" data-steady={vaultTexts.checkingRemoval} disabled={disabled || checking} aria-busy={checking || undefined} onClick={remove}>
      <span>{checking ? vaultTexts.checkingRemoval : "Remove"}</span>
    </button>
  );
}

function RemoveButton({ checking, remove }: { checking: boolean; remove: () => void }) {
  return (
    <button type="button" class="lm-ghost-action lm-steady-label" data-steady="Remove from Vault" disabled={checking} aria-busy={checking || undefined} onClick={remove}>
      <span>{checking ? vaultTexts.checkingRemoval : "Remove from Vault"}</span>
    </button>
  );
}

function VaultEntryActions({ card: c, vault, share }: { card: SlotCard; vault: VaultRoom; share: (card: SlotCard) => void }) {
  const others = vault.boxes.filter((b) => b.id !== vault.currentBox?.id);
  const moveButton = useRef<HTMLButtonElement>(null);
  return (
    <div class="lm-detail-actions">
      <ShareButton card={c} share={share} />
      {vault.boxes.length > 1 && (
        <BoxMenuButton
          button={moveButton} text="Move to box…" label="Move to box" buttonClass="lm-primary-action" menuClass="lm-move-menu"
          open={vault.moveMenuOpen} toggle={() => vault.setMoveMenuOpen((v) => !v)} boxes={others} pick={(id) => vault.actions.moveVaultEntry(c.vaultId!, id)}
        />
      )}
      {vault.offerTrade && (
        <button type="button" class="lm-primary-action" title={socialTexts.tradeActionTooltip} onClick={() => vault.offerTrade!(c.vaultId!)}>
          {socialTexts.tradeAction}
        </button>
      )}
      <RemoveButton checking={vault.removalChecking === c.vaultId} remove={() => void vault.actions.removeVaultEntry(c.vaultId!, c.name)} />
    </div>
  );
}

interface DetailPanelProps {
  shown: ShownPlace;
  card: SlotCard | undefined;
  vault: VaultRoom;
  training: TrainingTarget;
  shareSlotCard: (card: SlotCard) => void;
}

function DetailPanel({ shown: place, card: c, vault, training, shareSlotCard }: DetailPanelProps) {
  // Where the card scrolls on its own, another creature is shown from the card's top.
  const shown = c ? `${place.currentView}:${c.vaultId ?? ""}:${place.collectionMode}:${place.saveBoxIndex}:${c.id}` : "";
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
  const inVault = place.currentView === "vault";
  const spot = inVault ? "Entry" : place.collectionMode === "party" ? "Party Slot" : "Slot";
  const tag = inVault ? "Vault" : place.collectionMode === "party" ? "Party" : "Box";
  const badges = slotBadges(c);
  const save = place.loadedSave;
  const trainerId = c.source === "vault" ? c.vaultSource?.trainerId : save?.trainerId;
  const src = c.source === "vault" ? c.vaultSource : undefined;
  const origin = src && typeof src.slotId === "number"
    ? src.slotType === "party"
      ? `Party slot ${src.slotId}`
      : `Box ${(typeof src.boxIndex === "number" ? src.boxIndex : 0) + 1}, slot ${src.slotId}`
    : "";
  const actions = vault.actions;
  return (
    <aside ref={card} class={c.isShiny ? "lm-detail-card lm-detail-card-shiny" : "lm-detail-card"} aria-label="Details" onScroll={onScroll}>
      <div class="lm-detail-head">
        <div>
          <div class="lm-section-kicker">{inVault ? "Vault Entry" : "Selected Slot"}</div>
          <h2>{c.name}</h2>
          <div class="lm-detail-note"><span>{c.dexNo}</span> | <span>Lv. {c.level ?? "--"}</span> | <span>{spot} {c.id}</span></div>
        </div>
        <span class="lm-detail-slot-tag">{tag}</span>
      </div>
      {c.source === "live" && (
        <div class="lm-detail-actions">
          <button type="button" class="lm-primary-action" title={saveTexts.sendTooltip} onClick={() => actions.addSlotToVault(c, true)}>Send to Vault</button>
          <button type="button" class="lm-topbar-action" title="Copy to vault without marking as transferred" onClick={() => actions.addSlotToVault(c, false)}>Add (copy)</button>
          <ShareButton card={c} share={shareSlotCard} />
        </div>
      )}
      {c.source === "vault" && c.vaultId && <VaultEntryActions card={c} vault={vault} share={shareSlotCard} />}
      {c.source === "vault" && !c.vaultId && <div class="lm-detail-actions"><ShareButton card={c} share={shareSlotCard} /></div>}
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
        targetLevel={training.targetLevel}
        setTargetLevel={training.setTargetLevel}
        locationsLoaded={training.locationsLoaded}
        locationsFailed={training.locationsFailed}
      />
      <InfoCard title="Trainer">
        <Row label="OT" value={c.otName || save?.trainerName} />
        <Row label="ID No." value={formatTrainerId(trainerId)} />
        <Row label="Friendship" value={c.friendship} />
      </InfoCard>
      {src && (
        <InfoCard title="Source">
          <Row label="From Save" value={src.fileName ? <FileName name={src.fileName} /> : undefined} />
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
