// The vault the interface benchmarks load: 5,000 realistic entries (every generation's species,
// four moves, stat blocks, sources) in 20 boxes, the same on every run; fewer entries fill the
// boxes as evenly (600 make boxes of 30).
export const benchEntryCount = 5000;
export const benchBoxCount = 20;

export function benchVaultDocument(entryCount = benchEntryCount) {
  // A fixed linear congruential sequence; its high bits, since the low ones repeat with a short period.
  let seed = 7;
  const rnd = (n) => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return Math.floor((seed / 2 ** 32) * n); };
  const stat = () => ({ hp: rnd(32), attack: rnd(32), defense: rnd(32), speed: rnd(32), spAttack: rnd(32), spDefense: rnd(32) });
  const boxes = Array.from({ length: benchBoxCount }, (_, i) => ({ id: `box-${i}`, name: `Box ${i + 1}`, createdAt: 1700000000000 + i }));
  const entries = Array.from({ length: entryCount }, (_, i) => {
    const speciesId = 1 + rnd(1025);
    return {
      boxId: boxes[i % benchBoxCount].id,
      source: { fileName: "emerald.sav", gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: rnd(65536), slotType: "box", boxIndex: i % 14, slotId: 1 + (i % 30) },
      speciesId, displayName: `MON${speciesId}`, nickname: `MON${speciesId}`, nature: "Timid", heldItemId: 0, experience: rnd(1000000),
      otName: "MAY", personality: rnd(4294967295), abilitySlot: 1, isHiddenAbility: false, heldItemLabel: "None", friendship: 70,
      isEgg: false, isBadEgg: false, isShiny: rnd(64) === 0,
      moves: [0, 1, 2, 3].map(() => ({ id: 1 + rnd(800), pp: 5 + rnd(30) })), ivs: stat(), evs: stat(),
      id: `e-${i}`, addedAt: 1700000000000 + i * 1000,
    };
  });
  return { version: 2, boxes, entries };
}

// Page-side measuring: `act` changes the page, `done` says when the DOM shows the change. The
// figures are the time to that DOM and to the first frame painted after it (the frame after the
// one whose animation callbacks saw the change). Both are plain script text, so the host's
// policy (no eval) and a driver's script runner can both take the body as it stands.
export function frameMeasureScript(act, done) {
  return `
    const t0 = performance.now();
    let finished = false;
    const check = () => {
      if (finished || !(${done})) return;
      finished = true;
      obs.disconnect();
      const dom = performance.now() - t0;
      requestAnimationFrame(() => requestAnimationFrame(() => report({ dom, frame: performance.now() - t0 })));
    };
    const obs = new MutationObserver(check);
    obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    ${act};
    check();`;
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The two inputs both benchmarks time, as [act, done] for frameMeasureScript: a click on the
// vault box tab at `index` (its box is named "Box " + (index + 1)), and a search text typed into
// the filter. Queries alternate between runs, so the grid only matches once it was redrawn.
export function boxSwitchStep(index) {
  return [`document.querySelectorAll(".lm-vault-box-tab")[${index}].click()`,
    `document.querySelectorAll(".lm-vault-box-tab")[${index}].classList.contains("lm-vault-box-tab-active") && document.querySelector(".lm-box-title").textContent === "Box ${index + 1}"`];
}
export function keystrokeStep(run) {
  const text = run % 2 ? "mon2" : "mon1";
  return [`const s = document.querySelector(".lm-search-input"); s.value = "${text}"; s.dispatchEvent(new Event("input", { bubbles: true }))`,
    `(() => { const names = [...document.querySelectorAll(".lm-grid .lm-slot-name")]; return names.length > 0 && names.every((n) => n.textContent.toLowerCase().includes("${text}")); })()`];
}
