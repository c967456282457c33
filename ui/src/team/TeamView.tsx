// Team Builder: six team slots, their defensive coverage, and counter picks against a list of
// opponents from the vault and from the species not caught yet.
import { useRef } from "preact/hooks";
import type { VaultBox, VaultEntry } from "../vault";
import { Modal, TypePills } from "../common/Modal";
import { entryLevel } from "../cards/cards";
import { coverageBalance, entryName, entryTypes, opponentLimit, type OpponentRow } from "./matchups";
import { DexSprite, EntrySprite, VaultPicker } from "./parts";
import { dex4, teamTexts } from "./texts";
import type { TeamTools } from "./useTeamTools";

export function TeamView({ tools: t, entries, boxes }: { tools: TeamTools; entries: readonly VaultEntry[]; boxes: readonly VaultBox[] }) {
  const onTeam = new Set(t.teamEntries.filter(Boolean).map((e) => e!.id));
  return (
    <div class="lm-team">
      <div class="lm-team-slots">
        {t.teamEntries.map((e, i) => (
          <div key={i} class={e ? "lm-team-slot lm-team-slot-filled" : "lm-team-slot"}>
            <span class="lm-team-slot-num">Slot {i + 1}</span>
            {e ? (
              <>
                <div class="lm-team-slot-sprite-wrap"><EntrySprite entry={e} cls="lm-team-slot-sprite" /></div>
                <div class="lm-team-slot-name">{entryName(e)}</div>
                <TypePills types={entryTypes(e)} cls="lm-team-slot-types" />
                <button type="button" class="lm-team-slot-remove" onClick={() => t.setTeamSlot(i, undefined)}>Remove</button>
              </>
            ) : (
              <button type="button" class="lm-team-slot-add" disabled={entries.length === 0} onClick={() => t.setTeamPickerSlot(i)}>+ Add Pokémon</button>
            )}
          </div>
        ))}
      </div>

      <section class="lm-card">
        <div class="lm-card-title-row">
          <div>
            <div class="lm-section-kicker">Defensive coverage</div>
            <h2>Type matchup</h2>
          </div>
          <span class="lm-chip">{t.teamCount} / 6 on team</span>
        </div>
        <div class="lm-coverage-grid">
          {t.coverage.map((row) => {
            const b = coverageBalance(row);
            const cls = b > 0 ? "lm-coverage-row lm-coverage-row-weak" : b < 0 ? "lm-coverage-row lm-coverage-row-safe" : "lm-coverage-row";
            return (
              <div key={row.type} class={cls} data-type={row.type}>
                <span class={`lm-type-pill lm-type-${row.type.toLowerCase()}`}>{row.type}</span>
                <div class="lm-coverage-counts">
                  <span class="lm-coverage-chip lm-coverage-weak" title="Team members weak to this">×2 weak: {row.weak}</span>
                  <span class="lm-coverage-chip lm-coverage-resist" title="Team members resist this">½× resist: {row.resist}</span>
                  <span class="lm-coverage-chip lm-coverage-immune" title="Team members immune">0× immune: {row.immune}</span>
                </div>
              </div>
            );
          })}
        </div>
      </section>

      <OpponentCard tools={t} />

      {t.teamPickerSlot !== undefined && (
        <VaultPicker
          title="Pick a Pokémon"
          entries={entries}
          boxes={boxes}
          emptyText={teamTexts.emptyVault}
          isDisabled={(e) => onTeam.has(e.id)}
          pick={(e) => {
            t.setTeamSlot(t.teamPickerSlot!, e.id);
            t.setTeamPickerSlot(undefined);
          }}
          onClose={() => t.setTeamPickerSlot(undefined)}
        />
      )}
      {t.opponentPickerOpen && <OpponentPicker tools={t} />}
    </div>
  );
}

function Score({ score }: { score: number }) {
  return <span class="lm-recommend-score">score {score.toFixed(1)}</span>;
}

function OpponentCard({ tools: t }: { tools: TeamTools }) {
  const picks = t.picks;
  return (
    <section class="lm-card lm-opponent-card">
      <div class="lm-card-title-row">
        <div>
          <div class="lm-section-kicker">Plan a battle</div>
          <h2>Opponent matchup</h2>
        </div>
        <div class="lm-settings-actions">
          {t.opponents.length > 0 && <button type="button" class="lm-ghost-action" onClick={t.clearOpponents}>Clear all</button>}
          <button type="button" class="lm-primary-action" disabled={t.opponents.length >= opponentLimit} onClick={() => t.setOpponentPickerOpen(true)}>+ Add opponent</button>
        </div>
      </div>
      {!picks ? (
        <p class="lm-settings-hint">{teamTexts.noOpponents}</p>
      ) : (
        <>
          <div class="lm-opponent-list">
            {t.opponentRows.map((o, i) => (
              <div key={i} class="lm-opponent-chip">
                <DexSprite dex={o.dex} cls="lm-opponent-sprite" />
                <div class="lm-opponent-meta">
                  <strong>{o.name}</strong>
                  <TypePills types={o.types} cls="lm-opponent-types" />
                </div>
                <button type="button" class="lm-opponent-remove" aria-label={`Remove ${o.name}`} onClick={() => t.removeOpponent(i)}>×</button>
              </div>
            ))}
          </div>
          <h3 class="lm-recommend-title">Best from your vault</h3>
          {picks.vault.length === 0 ? <p class="lm-settings-hint">{teamTexts.noVaultPicks}</p> : (
            <div class="lm-recommend-grid lm-recommend-vault">
              {picks.vault.map((p) => (
                <div key={p.entry.id} class="lm-recommend-card">
                  <EntrySprite entry={p.entry} cls="lm-recommend-sprite" />
                  <div><strong class="lm-recommend-name">{entryName(p.entry)}</strong> <Score score={p.score} /></div>
                  <TypePills types={p.types} cls="lm-opponent-types" />
                  <div class="lm-recommend-meta">Lv {entryLevel(p.entry)}</div>
                </div>
              ))}
            </div>
          )}
          <h3 class="lm-recommend-title">Recommended catches (not in your vault yet)</h3>
          {picks.wishlist.length === 0 ? <p class="lm-settings-hint">{teamTexts.noWishlist}</p> : (
            <div class="lm-recommend-grid lm-recommend-wishlist">
              {picks.wishlist.map((p) => (
                <div key={p.dex} class="lm-recommend-card">
                  <DexSprite dex={p.dex} cls="lm-recommend-sprite" />
                  <div><strong class="lm-recommend-name">{p.name}</strong> <Score score={p.score} /></div>
                  <TypePills types={p.types} cls="lm-opponent-types" />
                  <div class="lm-recommend-meta">{dex4(p.dex)}</div>
                </div>
              ))}
            </div>
          )}
        </>
      )}
    </section>
  );
}

function OpponentPicker({ tools: t }: { tools: TeamTools }) {
  const input = useRef<HTMLInputElement>(null);
  const matches: OpponentRow[] | undefined = t.matches;
  return (
    <Modal kicker="Pokédex" title="Add an opponent" cls="lm-modal-picker" onClose={t.closeOpponentPicker} focus={input}>
      <input
        ref={input}
        class="lm-search-input"
        type="search"
        value={t.opponentQuery}
        placeholder={teamTexts.searchPlaceholder}
        aria-label="Search opponents"
        onInput={(e) => t.setOpponentQuery((e.currentTarget as HTMLInputElement).value)}
      />
      {!matches ? <p class="lm-settings-hint">{teamTexts.searchTooShort}</p>
        : matches.length === 0 ? <p class="lm-settings-hint">No matches.</p>
        : (
          <div class="lm-picker-grid">
            {matches.map((m) => (
              <button key={m.dex} type="button" class="lm-picker-item" onClick={() => t.addOpponent(m.dex)}>
                <DexSprite dex={m.dex} cls="lm-picker-sprite" />
                <strong class="lm-picker-name">{m.name}</strong>
                <span class="lm-recommend-meta">{dex4(m.dex)}</span>
                <TypePills types={m.types} cls="lm-picker-types" />
              </button>
            ))}
          </div>
        )}
    </Modal>
  );
}

TeamView.displayName = "TeamView";
OpponentCard.displayName = "OpponentCard";
OpponentPicker.displayName = "OpponentPicker";
