// Compare: two vault entries side by side and the head-to-head verdict.
import type { VaultBox, VaultEntry } from "../vault";
import { vaultCard } from "../cards/cards";
import { StatBarRow } from "../cards/SpriteImage";
import { TypePills } from "../common/Modal";
import { entryName, entryTypes, type CompareVerdict, type Side, type Winner } from "./matchups";
import { EntrySprite, VaultPicker } from "./parts";
import { sideLetter } from "./texts";
import type { TeamTools } from "./useTeamTools";

const statRows: [keyof VaultEntry, string][] = [
  ["maxHp", "HP"], ["attack", "Attack"], ["defense", "Defense"], ["speed", "Speed"], ["spAttack", "Sp. Atk"], ["spDefense", "Sp. Def"],
];

function Row({ label, value }: { label: string; value: string }) {
  return <div class="lm-info-row"><span>{label}</span><strong>{value}</strong></div>;
}

function SideCard({ side, entry, tools: t, vaultEmpty }: { side: Side; entry: VaultEntry | undefined; tools: TeamTools; vaultEmpty: boolean }) {
  const letter = sideLetter(side);
  // The card view model gives the texts the detail panel shows (ability, held item, moves).
  const card = entry ? vaultCard(entry, 0) : undefined;
  return (
    <section class={entry?.isShiny ? "lm-compare-card lm-compare-card-shiny" : "lm-compare-card"}>
      <div class="lm-card-title-row">
        <div>
          <div class="lm-section-kicker">Compare {letter}</div>
          <h2>{entry ? entryName(entry) : "Choose Pokémon"}</h2>
        </div>
        {entry && <button type="button" class="lm-ghost-action" onClick={() => t.setComparePick(side, undefined)}>Clear</button>}
      </div>
      {entry && card ? (
        <>
          <div class={entry.isShiny ? "lm-detail-hero lm-detail-hero-shiny" : "lm-detail-hero"}>
            <EntrySprite entry={entry} cls="lm-detail-sprite" fallbackCls="lm-detail-fallback" />
          </div>
          <TypePills types={entryTypes(entry)} />
          <div class="lm-info-card">
            <div class="lm-info-card-title">Details</div>
            <Row label="Species" value={card.speciesLabel ?? "—"} />
            <Row label="Level" value={card.level === undefined ? "—" : String(card.level)} />
            <Row label="Nature" value={card.nature || "—"} />
            <Row label="Ability" value={card.ability || "—"} />
            <Row label="Held Item" value={card.heldItem ?? "None"} />
            <Row label="OT" value={card.otName || "—"} />
          </div>
          {typeof entry.maxHp === "number" && (
            <div class="lm-info-card">
              <div class="lm-info-card-title">Stats</div>
              {statRows.map(([k, label]) => <StatBarRow key={k} label={label} value={entry[k]} />)}
            </div>
          )}
          <div class="lm-info-card">
            <div class="lm-info-card-title">Moves</div>
            {card.moves && card.moves.length > 0
              ? card.moves.map((m, i) => <Row key={i} label={m.name} value={m.pp} />)
              : <Row label="—" value="No moves" />}
          </div>
        </>
      ) : (
        <div class="lm-empty-details">
          <h3>No pick</h3>
          <p>Pick a vault Pokémon for side {letter}.</p>
          <button type="button" class="lm-primary-action" disabled={vaultEmpty} onClick={() => t.setComparePickerSide(side)}>Choose Pokémon</button>
        </div>
      )}
    </section>
  );
}

function winnerName(v: CompareVerdict, w: Winner): string | undefined {
  return w === undefined ? undefined : w === 0 ? v.aName : v.bName;
}

function VerdictCard({ v }: { v: CompareVerdict }) {
  const stats = winnerName(v, v.statsWinner);
  const level = winnerName(v, v.levelWinner);
  const type = winnerName(v, v.typeWinner);
  const overall = winnerName(v, v.overallWinner);
  const hits: [string, string[]][] = [[v.aName, v.aOffense.supereffectiveTypes], [v.bName, v.bOffense.supereffectiveTypes]];
  return (
    <section class="lm-card lm-compare-verdict">
      <h2>Head-to-head verdict</h2>
      <div class="lm-info-row"><span>Stat total</span><span>{v.haveStats ? `${v.aStats} vs ${v.bStats} → ` : "no party stats — "}<b>{stats ?? "tie"}</b></span></div>
      <div class="lm-info-row"><span>Level</span><span>{`${v.aLevel} vs ${v.bLevel} → `}<b>{level ?? "tie"}</b></span></div>
      <div class="lm-info-row"><span>Type matchup</span><span>{type ? <b>{type} has the edge</b> : "even"}</span></div>
      {hits.filter(([, types]) => types.length > 0).map(([name, types], i) => (
        <div key={i} class="lm-info-row lm-compare-hits"><small>{name} hits hard with</small><small>{types.join(", ")}</small></div>
      ))}
      <div class="lm-info-row lm-compare-verdict-final"><span>Overall recommendation</span><span>{overall ? <b>{overall}</b> : "too close to call"}</span></div>
    </section>
  );
}

export function CompareView({ tools: t, entries, boxes }: { tools: TeamTools; entries: readonly VaultEntry[]; boxes: readonly VaultBox[] }) {
  const side = t.comparePickerSide;
  return (
    <div class="lm-compare">
      <div class="lm-compare-grid">
        {([0, 1] as const).map((s) => <SideCard key={s} side={s} entry={t.comparedEntries[s]} tools={t} vaultEmpty={entries.length === 0} />)}
      </div>
      {t.verdict && <VerdictCard v={t.verdict} />}
      {side !== undefined && (
        <VaultPicker
          title={`Pick for slot ${sideLetter(side)}`}
          entries={entries}
          boxes={boxes}
          emptyText="No vault entries yet."
          pick={(e) => {
            t.setComparePick(side, e.id);
            t.setComparePickerSide(undefined);
          }}
          onClose={() => t.setComparePickerSide(undefined)}
        />
      )}
    </div>
  );
}

SideCard.displayName = "SideCard";
VerdictCard.displayName = "VerdictCard";
CompareView.displayName = "CompareView";
