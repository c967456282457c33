// The detail panel's "Where to train": the areas of the creature's own game whose levels sit
// nearest the way from its level to a target level.
import { memo } from "preact/compat";
import { detectVersionKey, nearestGrindSpots, versionDisplayName } from "./index";
import { encounterTexts } from "./texts";

interface WhereToTrainProps {
  // The creature's game: a vault entry's source game, else the loaded save's.
  gameName: string | undefined;
  level: number | undefined;
  targetLevel: number | undefined;
  setTargetLevel: (level: number) => void;
  locationsLoaded: boolean;
  // The data module failed to load; it is not tried again.
  locationsFailed: boolean;
}

export function clampTargetLevel(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? Math.min(100, Math.max(1, n)) : 1;
}

export function defaultTargetLevel(level: number): number {
  return Math.min(100, level + 10);
}

// Memoised: the detail panel re-renders with every change of the App, and the grind spots are
// ranked afresh only when the creature or its target level changes.
export const WhereToTrain = memo(function WhereToTrain(p: WhereToTrainProps) {
  const version = detectVersionKey(p.gameName);
  const level = p.level;
  if (!version || typeof level !== "number" || !(level > 0)) return null;
  const target = p.targetLevel ?? defaultTargetLevel(level);
  const field = (
    <input
      type="number"
      class="lm-search-input lm-target-level-input"
      min={1}
      max={100}
      value={target}
      aria-label="Target level"
      onInput={(e) => p.setTargetLevel(clampTargetLevel((e.currentTarget as HTMLInputElement).value))}
    />
  );
  // The target row is keyed: it stays the same element (focus and all) when a typed level
  // turns the card from one form to the other.
  let body;
  if (target <= level) {
    body = (
      <>
        <p class="lm-settings-hint">{encounterTexts.atTarget}</p>
        <div key="target" class="lm-info-row"><span>Target level</span>{field}</div>
      </>
    );
  } else if (!p.locationsLoaded) {
    body = <p class="lm-settings-hint">{p.locationsFailed ? encounterTexts.loadFailed : encounterTexts.openPokedexFirst}</p>;
  } else {
    const name = versionDisplayName(version);
    const spots = nearestGrindSpots(version, level, target, 8);
    body = (
      <>
        <p class="lm-settings-hint">Best wild grind spots in <strong>{name}</strong> to reach your target level.</p>
        <div class="lm-info-row"><span>Current level</span><strong>{level}</strong></div>
        <div key="target" class="lm-info-row"><span>Target level</span>{field}</div>
        {spots.length === 0 ? (
          <p class="lm-settings-hint">No wild encounter data found for {name}.</p>
        ) : (
          <ul class="lm-locations-list lm-grind-list">
            {spots.map((s) => (
              <li key={s.area}>
                <span class="lm-locations-area">{s.area}</span>
                {" "}
                <span class="lm-locations-method">
                  Lv {s.minLv === s.maxLv ? s.minLv : `${s.minLv}-${s.maxLv}`} · {s.speciesCount} {s.speciesCount === 1 ? "encounter" : "encounters"}
                </span>
              </li>
            ))}
          </ul>
        )}
      </>
    );
  }
  return (
    <div class="lm-info-card">
      <div class="lm-info-card-title">Where to train</div>
      {body}
    </div>
  );
});

(WhereToTrain as { displayName?: string }).displayName = "WhereToTrain";
