// The Mystery Gift dialog: the roll with its claim button, or the countdown to the next gift.
import { lookupDexSpecies, spritePath } from "../core";
import { SpriteImage } from "../cards/SpriteImage";
import { Modal, TypePills } from "../common/Modal";
import { knownTypes } from "../team/matchups";
import { formatCountdown, giftsBoxName, type GiftTier } from "./gift";
import type { MysteryGift } from "./useMysteryGift";

const tierLabels: Record<GiftTier, string> = { legendary: "✦ Legendary", rare: "✦ Rare", common: "Common" };

export function GiftDialog({ gift }: { gift: MysteryGift }) {
  const roll = gift.giftRoll;
  if (!roll) {
    return (
      <Modal kicker="Mystery Gift" title="Already claimed" cls="lm-modal-gift" onClose={gift.closeMysteryGift}>
        <div class="lm-gift-reveal">
          <div class="lm-gift-icon-large" aria-hidden="true">🎁</div>
          <p>Your next Mystery Gift will be ready in <b class="lm-gift-countdown">{formatCountdown(gift.giftStatus.msUntilNext)}</b>.</p>
          <p class="lm-settings-hint">Mystery Gift gives you a random Pokémon every 30 days — biased toward trade evolutions, pseudo-legendaries, and the occasional shiny or legendary.</p>
        </div>
      </Modal>
    );
  }
  const sprite = spritePath(roll.speciesId, roll.isShiny);
  const plain = roll.isShiny ? spritePath(roll.speciesId) ?? undefined : undefined;
  return (
    <Modal kicker="Mystery Gift" title="A wild gift appeared!" cls="lm-modal-gift" onClose={gift.closeMysteryGift}>
      <div class="lm-gift-reveal">
        <div class={`lm-gift-tier lm-gift-tier-${roll.tier}`}>{tierLabels[roll.tier]}{roll.isShiny ? " · ★ Shiny!" : ""}</div>
        <div class={roll.isShiny ? "lm-detail-hero lm-detail-hero-shiny" : "lm-detail-hero"}>
          {sprite && <SpriteImage key={sprite} class="lm-detail-sprite" src={sprite} fallbackSrc={plain} alt={roll.speciesName} />}
        </div>
        <h3 class="lm-gift-name">{roll.speciesName}</h3>
        <div class="lm-gift-meta">Lv {roll.level} · #{String(roll.speciesId).padStart(4, "0")}</div>
        <TypePills types={knownTypes(lookupDexSpecies(roll.speciesId).types)} />
        <p class="lm-settings-hint">Adding this Pokémon to your <b>{giftsBoxName}</b> box will start the 30-day cooldown until your next gift.</p>
        <div class="lm-question-actions">
          <button type="button" class="lm-topbar-action" onClick={gift.closeMysteryGift}>Maybe later</button>
          <button type="button" class="lm-primary-action" onClick={gift.claimMysteryGift}>Claim gift</button>
        </div>
      </div>
    </Modal>
  );
}

GiftDialog.displayName = "GiftDialog";
