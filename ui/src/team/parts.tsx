// Pieces that Team Builder and Compare share: sprites of vault entries and species, and the
// vault picker.
import { memo } from "preact/compat";
import { useMemo } from "preact/hooks";
import { creatureSpritePath, spritePath } from "../core";
import type { VaultBox, VaultEntry } from "../vault";
import { boxName } from "../cards/cards";
import { SpriteImage } from "../cards/SpriteImage";
import { Modal } from "../common/Modal";
import { useProgressiveCount } from "../common/progressive";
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

// Every vault entry can be picked; a vault of thousands is drawn from its first screens on as
// the list scrolls, so the picker opens at once however large the vault. The rows go in pieces
// of a fixed size, each drawn once: a step down the list draws only what it adds.
const pieceSize = 24;

interface PickerChoice {
  isDisabled?: (entry: VaultEntry) => boolean;
  pick: (entry: VaultEntry) => void;
}

export function VaultPicker(props: PickerChoice & {
  title: string;
  entries: readonly VaultEntry[];
  boxes: readonly VaultBox[];
  emptyText: string;
  onClose: () => void;
}) {
  const pieces = useMemo(() => {
    const rows = pickerRows(props.entries, props.boxes);
    return Array.from({ length: Math.ceil(rows.length / pieceSize) }, (_, i) => rows.slice(i * pieceSize, (i + 1) * pieceSize));
  }, [props.entries, props.boxes]);
  const [count, marker] = useProgressiveCount(pieces, { first: 2, more: 5, scroller: inParent });
  return (
    <Modal kicker="Vault" title={props.title} cls="lm-modal-picker" onClose={props.onClose}>
      {pieces.length === 0 ? (
        <p class="lm-settings-hint">{props.emptyText}</p>
      ) : (
        <div class="lm-picker-grid">
          {/* Keyed by position: the list only grows at its end while the picker is open. */}
          {pieces.slice(0, count).map((rows, i) => <PickerPiece key={i} rows={rows} isDisabled={props.isDisabled} pick={props.pick} />)}
          {count < pieces.length && <div class="lm-grid-more" ref={marker} aria-hidden="true" />}
        </div>
      )}
    </Modal>
  );
}

const PickerPiece = memo(function PickerPiece({ rows, isDisabled, pick }: PickerChoice & { rows: readonly PickerRow[] }) {
  return (
    <>
      {rows.map((row, i) => {
        if (row.kind === "box") {
          return (
            <div key={i} class="lm-picker-group">
              <span>{boxName(row.box) ?? ""}</span>
              <span class="lm-picker-group-count">{row.count}</span>
            </div>
          );
        }
        const e = row.entry;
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
    </>
  );
});

const inParent = (marker: HTMLElement) => marker.parentElement;

EntrySprite.displayName = "EntrySprite";
DexSprite.displayName = "DexSprite";
VaultPicker.displayName = "VaultPicker";
