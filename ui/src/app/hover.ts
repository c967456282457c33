// The hover card's state lives outside the page's render: a pointer move over the grid redraws
// the card alone, not every view around it.
import { useEffect, useState } from "preact/hooks";
import type { HoverPreview } from "./types";

type Next = HoverPreview | undefined | ((prev: HoverPreview | undefined) => HoverPreview | undefined);
type Schedule = (run: (now: number) => void) => void;

export interface HoverStore {
  get(): HoverPreview | undefined;
  set(next: Next): void;
  // While held (a card is being dragged) the card stays closed: WebKitGTK still delivers a pointer
  // move queued before its drag began, and no pointer event after it until the drop.
  hold(on: boolean): void;
  subscribe(listener: () => void): () => void;
}

// A card that only follows the pointer over the same slot is moved at most this often: each move
// repaints what lies under the card, which costs most of a core at every frame under software
// drawing.
export const hoverMoveMs = 32;

const nextFrame: Schedule = typeof requestAnimationFrame === "function"
  ? (run) => requestAnimationFrame(run)
  : (run) => run(Date.now());

// The card is told once a frame at most: the pointer leaving one slot and entering the next (two
// events, each with its own render) then changes the card's content instead of taking it out of
// the page and putting it back, which would repaint the whole window.
export function createHoverStore(schedule: Schedule = nextFrame): HoverStore {
  let value: HoverPreview | undefined;
  let shown: HoverPreview | undefined;
  let shownAt = -Infinity;
  let pending = false;
  let held = false;
  const listeners = new Set<() => void>();
  const tick = (now: number) => {
    const movedOnly = !!value && !!shown && value.slot === shown.slot;
    if (movedOnly && now - shownAt < hoverMoveMs) {
      schedule(tick);
      return;
    }
    pending = false;
    if (value === shown) return;
    shown = value;
    shownAt = now;
    for (const l of listeners) l();
  };
  const set = (next: Next) => {
    const v = typeof next === "function" ? next(value) : next;
    if (v === value || (held && v)) return;
    value = v;
    if (pending) return;
    pending = true;
    schedule(tick);
  };
  return {
    get: () => shown,
    set,
    hold(on) {
      held = on;
      if (on) set(undefined);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useHoverPreview(store: HoverStore): HoverPreview | undefined {
  const [value, setValue] = useState(store.get);
  useEffect(() => {
    setValue(store.get());
    return store.subscribe(() => setValue(store.get()));
  }, [store]);
  return value;
}
