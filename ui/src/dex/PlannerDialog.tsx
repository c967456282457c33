// The completion planner: what is still missing, the easy catches first.
import { useRef } from "preact/hooks";
import { spritePath } from "../core";
import { useBackdropClose, useDialogFocus } from "../common/dialogs";
import { nationalDexTotal, padDex, type CompletionPlan, type PlanRow } from "./dex";
import { dexTexts, gamesText } from "./texts";

const shownRows = 12;

interface PlannerProps {
  plan: CompletionPlan | undefined;
  failed: boolean;
  close: () => void;
  pick: (dex: number) => void;
}

export function PlannerDialog({ plan, failed, close, pick }: PlannerProps) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, undefined, close);
  const backdrop = useBackdropClose(close);
  return (
    <div class="lm-modal-backdrop" role="presentation" {...backdrop}>
      <div ref={box} class="lm-modal lm-modal-planner" role="dialog" aria-modal="true" aria-label="Completion Planner" onClick={(e) => e.stopPropagation()}>
        <div class="lm-modal-head">
          <div>
            <div class="lm-section-kicker">Pokédex</div>
            <h2>Completion Planner</h2>
          </div>
          <button type="button" class="lm-modal-close" aria-label="Close planner" onClick={close}>×</button>
        </div>
        <PlannerBody plan={plan} failed={failed} pick={pick} />
      </div>
    </div>
  );
}

function PlannerBody({ plan, failed, pick }: { plan: CompletionPlan | undefined; failed: boolean; pick: (dex: number) => void }) {
  if (!plan) return <p class="lm-settings-hint">{failed ? dexTexts.locationsFailed : dexTexts.plannerLoading}</p>;
  if (plan.totalMissing === 0) {
    return (
      <div class="lm-planner-complete">
        <div class="lm-planner-trophy" aria-hidden="true">🏆</div>
        <h3>{dexTexts.completeTitle}</h3>
        <p>{dexTexts.completeBody}</p>
      </div>
    );
  }
  const owned = nationalDexTotal - plan.totalMissing;
  const gens = [...plan.perGenStats.entries()].sort((a, b) => a[0] - b[0]);
  return (
    <>
      <div class="lm-info-card">
        <div class="lm-info-card-title">Progress</div>
        <div class="lm-info-row">
          <span>National Dex</span>
          <span><strong>{owned}</strong> / {nationalDexTotal} ({Math.round((owned / nationalDexTotal) * 100)}%)</span>
        </div>
        {gens.map(([g, s]) => (
          <div class="lm-info-row" key={g}><span>Gen {g}</span><strong>{s.caught} / {s.total}</strong></div>
        ))}
      </div>
      <div class="lm-info-card">
        <div class="lm-info-card-title">Easiest catches ({plan.easy.length} available in 5+ games)</div>
        {plan.easy.length === 0 ? <p class="lm-settings-hint">{dexTexts.noEasy}</p> : <PlanCards rows={plan.easy} pick={pick} more />}
      </div>
      <div class="lm-info-card">
        <div class="lm-info-card-title">Game-limited ({plan.moderate.length} in 1-4 games — version exclusive, DLC, etc.)</div>
        {plan.moderate.length === 0 ? <p class="lm-settings-hint">None.</p> : <PlanCards rows={plan.moderate} pick={pick} more={false} />}
      </div>
      <div class="lm-info-card">
        <div class="lm-info-card-title">Hardest: event / mythical / DLC ({plan.eventOnly.length})</div>
        {plan.eventOnly.length === 0 ? (
          <p class="lm-settings-hint">None.</p>
        ) : (
          <p class="lm-settings-hint">
            {plan.eventOnly.length}{dexTexts.eventOnlyBody}<strong>{dexTexts.eventOnlyTrade}</strong>{dexTexts.eventOnlyRest}
          </p>
        )}
      </div>
    </>
  );
}

function PlanCards({ rows, pick, more }: { rows: PlanRow[]; pick: (dex: number) => void; more: boolean }) {
  return (
    <div class="lm-planner-grid">
      {rows.slice(0, shownRows).map((r) => {
        const extra = more && r.gameCount > 4 ? `, +${r.gameCount - 4} more` : "";
        const sprite = spritePath(r.dex);
        return (
          <button key={r.dex} type="button" class="lm-planner-card" title={`Found in: ${r.sampleGames.join(", ")}${extra}`} onClick={() => pick(r.dex)}>
            {sprite ? <img class="lm-planner-sprite" src={sprite} alt="" loading="lazy" /> : <span class="lm-dex-tile-placeholder" aria-hidden="true" />}
            <span class="lm-planner-text">
              <strong>{r.name}</strong>
              <span class="lm-planner-meta">#{padDex(r.dex, 4)} · {gamesText(r.gameCount)}</span>
              <span class="lm-type-row">
                {r.types.map((t) => <span key={t} class={`lm-type-pill lm-type-${t.toLowerCase()}`}>{t}</span>)}
              </span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

PlannerDialog.displayName = "PlannerDialog";
PlannerBody.displayName = "PlannerBody";
PlanCards.displayName = "PlanCards";
