// Pieces that Team Builder and Compare share: sprites of vault entries and species, and the
// vault picker.
import { useMemo } from "preact/hooks";
import { creatureSpritePath, spritePath } from "../core";
import type { VaultBox, VaultEntry } from "../vault";
import { boxName } from "../cards/cards";
import { SpriteImage } from "../cards/SpriteImage";
import { Modal } from "../common/Modal";
import { useProgressiveCount } from "../common/progressive";
import { entryName, entrySpecies, entryTypes, pickerRows } from "./matchups";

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
// the list scrolls, so the picker opens at once however large the vault.
export function VaultPicker(props: {
  title: string;
  entries: readonly VaultEntry[];
  boxes: readonly VaultBox[];
  emptyText: string;
  isDisabled?: (entry: VaultEntry) => boolean;
  pick: (entry: VaultEntry) => void;
  onClose: () => void;
}) {
  const rows = useMemo(() => pickerRows(props.entries, props.boxes), [props.entries, props.boxes]);
  const [count, marker] = useProgressiveCount(rows, { first: 48, scroller: inParent });
  const drawn = count >= rows.length ? rows : rows.slice(0, count);
  return (
    <Modal kicker="Vault" title={props.title} cls="lm-modal-picker" onClose={props.onClose}>
      {rows.length === 0 ? (
        <p class="lm-settings-hint">{props.emptyText}</p>
      ) : (
        <div class="lm-picker-grid">
          {/* Keyed by position: the list only grows at its end while the picker is open. */}
          {drawn.map((row, i) => {
            if (row.kind === "box") {
              return (
                <div key={i} class="lm-picker-group">
                  <span>{boxName(row.box) ?? ""}</span>
                  <span class="lm-picker-group-count">{row.count}</span>
                </div>
              );
            }
            const e = row.entry;
            const off = props.isDisabled?.(e) ?? false;
            return (
              <button
                key={i}
                type="button"
                class={off ? "lm-picker-item lm-picker-item-disabled" : "lm-picker-item"}
                disabled={off}
                onClick={() => props.pick(e)}
              >
                <EntrySprite entry={e} cls="lm-picker-sprite" />
                <span class="lm-picker-name">{entryName(e)}</span>
                <span class="lm-picker-types">{entryTypes(e).join(" / ")}</span>
              </button>
            );
          })}
          {drawn.length < rows.length && <div class="lm-grid-more" ref={marker} aria-hidden="true" />}
        </div>
      )}
    </Modal>
  );
}

const inParent = (marker: HTMLElement) => marker.parentElement;

EntrySprite.displayName = "EntrySprite";
DexSprite.displayName = "DexSprite";
VaultPicker.displayName = "VaultPicker";
