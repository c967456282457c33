// Pieces that Team Builder and Compare share: sprites of vault entries and species, and the
// vault picker.
import { creatureSpritePath, spritePath } from "../core";
import type { VaultEntry } from "../vault";
import { SpriteImage } from "../cards/SpriteImage";
import { Modal } from "../common/Modal";
import { entryName, entrySpecies, entryTypes } from "./matchups";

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

export function VaultPicker(props: {
  title: string;
  entries: readonly VaultEntry[];
  emptyText: string;
  isDisabled?: (entry: VaultEntry) => boolean;
  pick: (entry: VaultEntry) => void;
  onClose: () => void;
}) {
  return (
    <Modal kicker="Vault" title={props.title} cls="lm-modal-picker" onClose={props.onClose}>
      {props.entries.length === 0 ? (
        <p class="lm-settings-hint">{props.emptyText}</p>
      ) : (
        <div class="lm-picker-grid">
          {props.entries.map((e) => {
            const off = props.isDisabled?.(e) ?? false;
            return (
              <button
                key={e.id}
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
        </div>
      )}
    </Modal>
  );
}

EntrySprite.displayName = "EntrySprite";
DexSprite.displayName = "DexSprite";
VaultPicker.displayName = "VaultPicker";
