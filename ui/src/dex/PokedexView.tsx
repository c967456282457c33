// The Pokédex view: generation chips, variant tabs, layout toggle, the grid of species and the
// detail card of the selected species with where to catch it and the vault entries holding it.
import { memo } from "preact/compat";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { lookupDexSpecies, spritePath } from "../core";
import { boxName, entryDisplayName } from "../cards/cards";
import { getEncounters, groupEncountersByGeneration, type EncounterEntry } from "../encounters";
import { useScrollToTopOn } from "../common/popup";
import type { VaultBox } from "../vault";
import {
  dexCompletion,
  dexPercent,
  dexRangeOf,
  dexVariants,
  isDexCellOwned,
  padDex,
  shownDexNumbers,
  type DexMap,
  type DexMapEntry,
  type DexVariant,
} from "./dex";
import type { DexState } from "./useDex";
import { dexTexts, levelText, spotsText, variantLabels } from "./texts";

const generations = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
const shownLocations = 12;
const shownVaultEntries = 8;

export function PokedexView({ dex, boxes }: { dex: DexState; boxes: readonly VaultBox[] }) {
  // One list per page, layout and variant, so the memoised grid skips renders that change none.
  const numbers = useMemo(
    () => shownDexNumbers(dex.pageList, dex.dexLayout, dex.livingDexPage, dex.dexVariant),
    [dex.pageList, dex.dexLayout, dex.livingDexPage, dex.dexVariant],
  );
  return (
    <div class="lm-workbench lm-workbench-pokedex">
      <section class="lm-grid-card lm-pokedex" aria-label="Pokédex">
        <DexHeader dex={dex} />
        <DexGrid
          dexMap={dex.dexMap}
          numbers={numbers}
          variant={dex.dexVariant}
          living={dex.dexLayout === "living"}
          selectedDex={dex.selectedDex}
          select={dex.setSelectedDex}
        />
      </section>
      <DexDetail dex={dex} boxes={boxes} />
    </div>
  );
}

function DexHeader({ dex }: { dex: DexState }) {
  const living = dex.dexLayout === "living";
  const pages = dex.livingDexPages;
  return (
    <div class="lm-pokedex-header">
      <div class="lm-pokedex-gen-row" role="group" aria-label="Generation filter">
        {generations.map((g) => {
          const [first, last] = dexRangeOf(g);
          return (
            <button
              key={g}
              type="button"
              class={g === dex.dexGeneration ? "lm-gen-chip lm-gen-chip-active" : "lm-gen-chip"}
              aria-pressed={g === dex.dexGeneration}
              onClick={() => dex.setDexGeneration(g)}
            >
              <span class="lm-gen-chip-label">{g === 0 ? "All Gens" : `Gen ${g}`}</span>
              <span class="lm-gen-chip-range">#{first}–{last}</span>
            </button>
          );
        })}
      </div>
      <div class="lm-pokedex-tabs" role="tablist" aria-label="Pokédex variant">
        {dexVariants.map((v) => {
          const count = dexCompletion(v, dex.dexMap, dex.dexGeneration);
          const active = v === dex.dexVariant;
          return (
            <button
              key={v}
              type="button"
              role="tab"
              aria-selected={active}
              class={active ? "lm-pokedex-tab lm-pokedex-tab-active" : "lm-pokedex-tab"}
              onClick={() => dex.setDexVariant(v)}
            >
              <span class="lm-pokedex-tab-label">{variantLabels[v]}</span>
              <span class="lm-pokedex-tab-count">{count.caught} / {count.total} · {dexPercent(count)}%</span>
            </button>
          );
        })}
      </div>
      <div class="lm-pokedex-layout-row">
        <div class="lm-layout-toggle" role="group" aria-label="Layout">
          {(["compact", "living"] as const).map((l) => (
            <button
              key={l}
              type="button"
              aria-pressed={dex.dexLayout === l}
              class={dex.dexLayout === l ? "lm-layout-toggle-btn lm-layout-toggle-btn-active" : "lm-layout-toggle-btn"}
              onClick={() => dex.setDexLayout(l)}
            >
              {l === "compact" ? "Compact" : "Living Dex"}
            </button>
          ))}
        </div>
        {living && (
          <div class="lm-pokedex-livingnav">
            <button type="button" class="lm-box-nav-btn" aria-label="Previous page" disabled={pages <= 1} onClick={() => dex.cycleLivingDexPage(-1)}>‹</button>
            <div class="lm-box-title-wrap">
              <div class="lm-box-title">Box {dex.livingDexPage + 1}</div>
              <div class="lm-box-count">of {pages}</div>
            </div>
            <button type="button" class="lm-box-nav-btn" aria-label="Next page" disabled={pages <= 1} onClick={() => dex.cycleLivingDexPage(1)}>›</button>
          </div>
        )}
      </div>
    </div>
  );
}

interface GridProps {
  dexMap: DexMap;
  numbers: number[];
  variant: DexVariant;
  living: boolean;
  selectedDex: number | undefined;
  select: (n: number) => void;
}

// Compact layout: only the rows near the scrolled window are in the page (with spacers for the
// rest), so switching variant or generation touches a few dozen tiles instead of 1,025.
const tileMinWidth = 92;
const tileGap = 8;
const rowBuffer = 3;
// The style sheet gives compact rows this fixed height, so row positions are known.
const tileHeight = 118;
const firstPaintTiles = 120;

interface GridWindow { cols: number; rowHeight: number; top: number; height: number }

function visibleRange(w: GridWindow | undefined, count: number): [number, number] {
  // Before the first measurement a screenful; where nothing can be measured, every tile.
  if (!w) return [0, Math.min(count, firstPaintTiles)];
  if (w.height <= 0) return [0, count];
  const firstRow = Math.max(0, Math.floor(w.top / w.rowHeight) - rowBuffer);
  const lastRow = Math.ceil((w.top + w.height) / w.rowHeight) + rowBuffer;
  return [Math.min(count, firstRow * w.cols), Math.min(count, lastRow * w.cols)];
}

// Memoised: typing elsewhere in the App must not redraw the tiles.
const DexGrid = memo(function DexGrid(p: GridProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [win, setWin] = useState<GridWindow | undefined>(undefined);
  const measure = useCallback(() => {
    const el = ref.current;
    if (!el || p.living) return;
    const style = getComputedStyle(el);
    const width = el.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
    const next: GridWindow = {
      cols: Math.max(1, Math.floor((width + tileGap) / (tileMinWidth + tileGap))),
      rowHeight: tileHeight + tileGap,
      top: el.scrollTop,
      height: el.clientHeight,
    };
    setWin((w) => (w && w.cols === next.cols && w.rowHeight === next.rowHeight && w.top === next.top && w.height === next.height ? w : next));
  }, [p.living]);
  useLayoutEffect(() => {
    measure();
    const el = ref.current;
    if (!el || p.living || typeof ResizeObserver !== "function") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [measure, p.living]);
  // A shorter list may have clamped the scroll position.
  useLayoutEffect(measure, [p.numbers.length]);

  const count = p.numbers.length;
  const [from, to] = p.living ? [0, count] : visibleRange(win, count);
  const rowsAbove = win ? from / win.cols : 0;
  const rowsBelow = win ? Math.ceil((count - to) / win.cols) : 0;
  const spacer = (rows: number) =>
    rows > 0 ? <div class="lm-pokedex-spacer" aria-hidden="true" style={{ height: `${rows * win!.rowHeight - tileGap}px` }} /> : null;
  return (
    <div ref={ref} class={p.living ? "lm-pokedex-grid lm-pokedex-grid-living" : "lm-pokedex-grid"} onScroll={p.living ? undefined : measure}>
      {spacer(rowsAbove)}
      {p.numbers.slice(from, to).map((n) => (
        <DexTile key={n} n={n} entry={p.dexMap.get(n)} variant={p.variant} selected={n === p.selectedDex} select={p.select} />
      ))}
      {spacer(rowsBelow)}
    </div>
  );
});

function DexTile({ n, entry, variant, selected, select }: { n: number; entry: DexMapEntry | undefined; variant: DexVariant; selected: boolean; select: (n: number) => void }) {
  const info = lookupDexSpecies(n);
  const owned = isDexCellOwned(entry, variant, info);
  const sprite = spritePath(n, variant === "shiny");
  const cls = ["lm-dex-tile", owned ? "lm-dex-tile-caught" : "lm-dex-tile-uncaught", selected ? "lm-dex-tile-selected" : ""].filter(Boolean).join(" ");
  return (
    <button type="button" class={cls} aria-pressed={selected} onClick={() => select(n)}>
      <span class="lm-dex-tile-num">#{padDex(n)}</span>
      {sprite ? (
        <img
          class={owned ? "lm-dex-tile-sprite" : "lm-dex-tile-sprite lm-dex-silhouette"}
          src={sprite}
          alt={owned ? info.speciesName : `Pokémon #${n}`}
          loading="lazy"
          draggable={false}
        />
      ) : (
        <span class="lm-dex-tile-placeholder" aria-hidden="true" />
      )}
      <span class="lm-dex-tile-name" style={{ "--lm-name-len": nameLength(owned ? info.speciesName : "???") }}>{owned ? info.speciesName : "???"}</span>
    </button>
  );
}

// What the tile's type is sized by: the longest piece of the name that cannot break (a name of
// two words takes a second line).
function nameLength(name: string): number {
  return Math.max(6, ...name.split(/[\s-]+/).map((w) => [...w].length));
}

function InfoCard({ title, children }: { title: string; children?: preact.ComponentChildren }) {
  return (
    <div class="lm-info-card">
      <div class="lm-info-card-title">{title}</div>
      {children}
    </div>
  );
}

function DexDetail({ dex, boxes }: { dex: DexState; boxes: readonly VaultBox[] }) {
  const n = dex.selectedDex;
  // The card scrolls on its own: another species is shown from its top.
  const { ref: card, onScroll } = useScrollToTopOn(n);
  if (n === undefined) {
    return (
      <aside ref={card} class="lm-detail-card lm-detail-card-dex" onScroll={onScroll}>
        <div class="lm-empty-details">
          <div class="lm-empty-ball lm-empty-ball-large" aria-hidden="true" />
          <h3>{dexTexts.emptyTitle}</h3>
          <p>{dexTexts.emptyBody}</p>
        </div>
      </aside>
    );
  }
  const info = lookupDexSpecies(n);
  const entry = dex.dexMap.get(n);
  const caught = entry?.caught === true;
  const shinyView = dex.dexVariant === "shiny";
  const sprite = spritePath(n, shinyView);
  const heroCls = shinyView && entry?.shiny ? "lm-detail-hero lm-detail-hero-shiny" : "lm-detail-hero";
  const male = info.genderRate === -1 || info.genderRate === 8 ? "N/A" : entry?.male ? "✓" : "–";
  const female = info.genderRate === -1 || info.genderRate === 0 ? "N/A" : entry?.female ? "✓" : "–";
  return (
    <aside ref={card} class="lm-detail-card lm-detail-card-dex" aria-label="Pokédex entry" onScroll={onScroll}>
      <div class="lm-detail-head">
        <div>
          <div class="lm-section-kicker">Pokédex</div>
          <h2>{caught ? info.speciesName : "???"}</h2>
          <div class="lm-detail-note">#{padDex(n)}</div>
        </div>
        <span class={caught ? "lm-detail-slot-tag" : "lm-detail-slot-tag lm-detail-slot-tag-dim"}>{caught ? "Caught" : "Unseen"}</span>
      </div>
      <div class={heroCls}>
        {sprite ? (
          <img class={caught ? "lm-detail-sprite" : "lm-detail-sprite lm-dex-silhouette"} src={sprite} alt={caught ? info.speciesName : `Pokémon #${n}`} />
        ) : (
          <div class="lm-detail-fallback">?</div>
        )}
      </div>
      {caught && info.types.length > 0 && (
        <div class="lm-type-row">
          {info.types.map((t) => <span key={t} class={`lm-type-pill lm-type-${t.toLowerCase()}`}>{t}</span>)}
        </div>
      )}
      <InfoCard title="Completion">
        <div class="lm-info-row"><span>Caught any</span><strong>{caught ? "✓" : "–"}</strong></div>
        <div class="lm-info-row"><span>Male</span><strong>{male}</strong></div>
        <div class="lm-info-row"><span>Female</span><strong>{female}</strong></div>
        <div class="lm-info-row"><span>Shiny</span><strong>{entry?.shiny ? "✓" : "–"}</strong></div>
      </InfoCard>
      <WhereToCatch dex={n} loaded={dex.locationsLoaded} failed={dex.locationsFailed} />
      {entry && entry.entries.length > 0 && (
        <InfoCard title={`Vault Entries (${entry.entries.length})`}>
          {entry.entries.slice(0, shownVaultEntries).map((e) => (
            <div class="lm-info-row" key={e.id}>
              <span>{entryDisplayName(e)}{e.isShiny ? " ★" : ""}{e.isEgg ? " (Egg)" : ""}</span>
              <strong>{boxName(boxes.find((b) => b.id === e.boxId)) ?? "Box"}</strong>
            </div>
          ))}
        </InfoCard>
      )}
    </aside>
  );
}

function WhereToCatch({ dex, loaded, failed }: { dex: number; loaded: boolean; failed: boolean }) {
  // `loaded` is an input so the card redraws when the data arrives.
  const groups = useMemo(() => {
    const map = getEncounters(dex);
    return map ? groupEncountersByGeneration(map) : null;
  }, [dex, loaded]);
  let body;
  if (!groups) body = <p class="lm-settings-hint">{failed ? dexTexts.locationsFailed : dexTexts.loadingLocations}</p>;
  else if (groups.length === 0) body = <p class="lm-settings-hint">{dexTexts.noCatchData}</p>;
  else {
    body = groups.map((g) => (
      <div class="lm-locations-gen" key={g.gen}>
        <div class="lm-locations-gen-label">Gen {g.gen}</div>
        {g.versions.map((v) => <VersionLocations key={v.slug} name={v.name} entries={v.entries} />)}
      </div>
    ));
  }
  return <InfoCard title="Where to catch">{body}</InfoCard>;
}

function VersionLocations({ name, entries }: { name: string; entries: readonly EncounterEntry[] }) {
  return (
    <details class="lm-locations-version">
      <summary>
        <span class="lm-locations-game">{name}</span>
        <span class="lm-locations-count">{spotsText(entries.length)}</span>
      </summary>
      <ul class="lm-locations-list">
        {entries.slice(0, shownLocations).map((e, i) => (
          <li key={i}>
            <span class="lm-locations-area">{e.area}</span>
            {" "}
            <span class="lm-locations-method">{e.method}{levelText(e.minLv, e.maxLv)}</span>
          </li>
        ))}
        {entries.length > shownLocations && <li class="lm-locations-more">+{entries.length - shownLocations} more</li>}
      </ul>
    </details>
  );
}

PokedexView.displayName = "PokedexView";
DexHeader.displayName = "DexHeader";
DexGrid.displayName = "DexGrid";
DexTile.displayName = "DexTile";
DexDetail.displayName = "DexDetail";
WhereToCatch.displayName = "WhereToCatch";
VersionLocations.displayName = "VersionLocations";
