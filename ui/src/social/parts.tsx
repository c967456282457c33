// Pieces the two social dialogs share.
import { SpriteImage, EmptyBall } from "../cards/SpriteImage";
import { spritePath } from "../core/data";
import type { VaultEntry } from "../vault/types";

// A creature's picture for a trade: the shiny sprite when shiny (the normal one if that is
// missing), loaded only when it scrolls into view.
export function EntrySprite({ entry }: { entry: VaultEntry | null | undefined }) {
  const plain = entry ? spritePath(entry.speciesId) : null;
  if (!entry || !plain) return <EmptyBall />;
  const shown = entry.isShiny ? spritePath(entry.speciesId, true) ?? plain : plain;
  return <SpriteImage src={shown} fallbackSrc={plain} alt="" loading="lazy" />;
}

export function SearchField(props: { placeholder: string; label: string; value: string; disabled?: boolean; onText(text: string): void }) {
  return (
    <input
      class="lm-social-search"
      type="search"
      placeholder={props.placeholder}
      aria-label={props.label}
      value={props.value}
      disabled={props.disabled}
      onInput={(e) => props.onText((e.target as HTMLInputElement).value)}
    />
  );
}

EntrySprite.displayName = "EntrySprite";
SearchField.displayName = "SearchField";
