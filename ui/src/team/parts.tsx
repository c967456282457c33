// Pieces that Team Builder and Compare share: sprites of vault entries and species, and the
// vault picker.
import { memo } from "preact/compat";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { creatureSpritePath, spritePath } from "../core";
import type { VaultBox, VaultEntry } from "../vault";
import { boxName } from "../cards/cards";
import { SpriteImage } from "../cards/SpriteImage";
import { Modal } from "../common/Modal";
import { useWindowed } from "../common/windowed";
import { entryName, entrySpecies, entryTypes, pickerRows, type PickerRow } from "./matchups";

// Without a sprite (an egg, a species outside the table) the placeholder the grid shows: the
// name's first two letters on a tile of the sprite's size.
export function EntrySprite({ entry, cls, fallbackCls = `${cls} lm-slot-fallback` }: { entry: VaultEntry; cls: string; fallbackCls?: string }) {
  const n = entrySpecies(entry).speciesId;
  const shiny = entry.isShiny === true;
  const src = creatureSpritePath(n, entry.isEgg === true, shiny);
  if (!src) return <div class={fallbackCls} aria-hidden="true">{entryName(entry).slice(0, 2).toUpperCase()}</div>;
  const fallback = shiny ? creatureSpritePath(n, entry.isEgg === true, false) ?? undefined : undefined;
  return <SpriteImage key={src} class={cls} src={src} fallbackSrc={fallback} alt="" loading="lazy" />;
}

export function DexSprite({ dex, cls }: { dex: number; cls: string }) {
  const src = spritePath(dex);
  return src ? <img class={cls} src={src} alt="" loading="lazy" /> : <div class={cls} aria-hidden="true" />;
}

// Every vault entry can be picked, box by box. The list is as long as all its lines from the
// start, so its scrollbar, End and Home reach either end at once; only the lines near its view
// are drawn, and those scrolled far away are let go, however large the vault.
const tileMin = 140;
const lineOverscan = 300;

// The picker's lines: a box's heading, then its entries a row of `cols` at a time.
type PickerLine = Extract<PickerRow, { kind: "box" }> | { kind: "entries"; entries: VaultEntry[] };

export function pickerLines(rows: readonly PickerRow[], cols: number): PickerLine[] {
  const lines: PickerLine[] = [];
  let line: VaultEntry[] | undefined;
  for (const row of rows) {
    if (row.kind === "box") {
      lines.push(row);
      line = undefined;
      continue;
    }
    if (!line || line.length === cols) {
      line = [];
      lines.push({ kind: "entries", entries: line });
    }
    line.push(row.entry);
  }
  return lines;
}

interface PickerChoice {
  isDisabled?: (entry: VaultEntry) => boolean;
  pick: (entry: VaultEntry) => void;
}

let linesMade = 0;

export function VaultPicker(props: PickerChoice & {
  title: string;
  entries: readonly VaultEntry[];
  boxes: readonly VaultBox[];
  emptyText: string;
  onClose: () => void;
}) {
  const rows = useMemo(() => pickerRows(props.entries, props.boxes), [props.entries, props.boxes]);
  // As many columns as tiles of at least 140 pixels fit, as the grid's auto-fill would give.
  const [cols, setCols] = useState(4);
  const made = useMemo(() => ({ lines: pickerLines(rows, cols), id: ++linesMade }), [rows, cols]);
  const { lines } = made;
  const list = useWindowed({
    count: lines.length,
    axis: "y",
    gap: 8,
    keyOf: (i) => `${made.id}:${i}`,
    kindOf: (i) => lines[i].kind,
    // Before any is drawn: a heading and a line of tiles as the default window draws them.
    estimate: (i, typical) => typical ?? (lines[i].kind === "box" ? 31 : 132),
    overscan: lineOverscan,
    unlaid: 12,
  });
  useLayoutEffect(() => {
    const grid = list.element.current;
    if (!grid) return;
    const fit = () => {
      const c = getComputedStyle(grid);
      const inner = grid.clientWidth - parseFloat(c.paddingLeft) - parseFloat(c.paddingRight);
      const gap = parseFloat(c.rowGap) || 0;
      if (inner > 0) setCols(Math.max(1, Math.floor((inner + gap) / (tileMin + gap))));
    };
    fit();
    if (typeof ResizeObserver !== "function") return;
    const watch = new ResizeObserver(fit);
    watch.observe(grid);
    return () => watch.disconnect();
  }, [lines.length > 0]);
  // End and Home from anywhere in the dialog go to the last or first entry that can be picked.
  const focusNext = useRef<{ line: number; last: boolean } | undefined>(undefined);
  const latest = useRef({ lines, isDisabled: props.isDisabled, reveal: list.reveal });
  latest.current = { lines, isDisabled: props.isDisabled, reveal: list.reveal };
  useEffect(() => {
    const dialog = list.element.current?.closest(".lm-modal");
    if (!dialog) return;
    const onKey = (e: Event) => {
      const k = (e as KeyboardEvent).key;
      if (k !== "End" && k !== "Home") return;
      const { lines: all, isDisabled, reveal } = latest.current;
      const last = k === "End";
      const order = all.map((_, i) => i);
      if (last) order.reverse();
      const line = order.find((i) => { const l = all[i]; return l.kind === "entries" && l.entries.some((en) => !isDisabled?.(en)); });
      reveal(last ? all.length - 1 : 0);
      focusNext.current = line === undefined ? undefined : { line, last };
      e.preventDefault();
    };
    dialog.addEventListener("keydown", onKey);
    return () => dialog.removeEventListener("keydown", onKey);
  }, [lines.length > 0]);
  useLayoutEffect(() => {
    const f = focusNext.current;
    const items = f && list.element.current?.querySelectorAll<HTMLButtonElement>(`[data-index="${f.line}"] .lm-picker-item:not(:disabled)`);
    if (!f || !items || items.length === 0) return;
    focusNext.current = undefined;
    (f.last ? items[items.length - 1] : items[0]).focus({ preventScroll: true });
  });
  const spacer = (key: string, height: number) => height > 0 && <div key={key} class="lm-picker-space" style={{ height: `${height}px` }} aria-hidden="true" />;
  const columns = `repeat(${cols}, minmax(0, 1fr))`;
  return (
    <Modal kicker="Vault" title={props.title} cls="lm-modal-picker" onClose={props.onClose}>
      {rows.length === 0 ? (
        <p class="lm-settings-hint">{props.emptyText}</p>
      ) : (
        <div class="lm-picker-grid" ref={list.scroller} onFocusIn={list.onFocusIn} onFocusOut={list.onFocusOut}>
          {/* One flat keyed list: a line drawn on both sides of a change keeps its element (and focus). */}
          {list.drawn.runs.flatMap((run) => [
            spacer(`s${run.from}`, run.before),
            ...lines.slice(run.from, run.to).map((line, k) => (
              <PickerLineView key={`${made.id}:${run.from + k}`} index={run.from + k} line={line} columns={columns} isDisabled={props.isDisabled} pick={props.pick} />
            )),
          ])}
          {spacer("end", list.drawn.after)}
        </div>
      )}
    </Modal>
  );
}

const PickerLineView = memo(function PickerLineView({ index, line, columns, isDisabled, pick }: PickerChoice & { index: number; line: PickerLine; columns: string }) {
  if (line.kind === "box") {
    return (
      <div class="lm-picker-group" data-index={index}>
        <span>{boxName(line.box) ?? ""}</span>
        <span class="lm-picker-group-count">{line.count}</span>
      </div>
    );
  }
  return (
    <div class="lm-picker-line" data-index={index} style={{ gridTemplateColumns: columns }}>
      {line.entries.map((e, i) => {
        const off = isDisabled?.(e) ?? false;
        return (
          <button
            key={i}
            type="button"
            class={off ? "lm-picker-item lm-picker-item-disabled" : "lm-picker-item"}
            disabled={off}
            onClick={() => pick(e)}
          >
            <EntrySprite entry={e} cls="lm-picker-sprite" />
            <span class="lm-picker-name">{entryName(e)}</span>
            <span class="lm-picker-types">{entryTypes(e).join(" / ")}</span>
          </button>
        );
      })}
    </div>
  );
});

EntrySprite.displayName = "EntrySprite";
DexSprite.displayName = "DexSprite";
VaultPicker.displayName = "VaultPicker";
