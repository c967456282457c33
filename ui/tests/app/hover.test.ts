import { describe, expect, it } from "vitest";
import { createHoverStore, hoverMoveMs } from "../../src/app/hover";
import type { HoverPreview } from "../../src/app/types";
import type { SlotCard } from "../../src/cards/cards";

// Frames run by hand: each call to `frame` runs what was scheduled, at that time.
function frames() {
  let queued: ((now: number) => void)[] = [];
  return {
    schedule: (run: (now: number) => void) => { queued.push(run); },
    frame(now: number) {
      const runs = queued;
      queued = [];
      for (const r of runs) r(now);
    },
  };
}

const slot = (id: number) => ({ id, name: `MON${id}` }) as SlotCard;
const at = (s: SlotCard, x: number): HoverPreview => ({ slot: s, x, y: 10 });

describe("the hover card's store", () => {
  it("tells the card once a frame; a leave and an enter in one frame change its content without taking it away", () => {
    const f = frames();
    const store = createHoverStore(f.schedule);
    const seen: (number | undefined)[] = [];
    store.subscribe(() => seen.push(store.get()?.slot.id));
    const a = slot(1), b = slot(2);
    store.set(at(a, 1));
    expect(store.get()).toBeUndefined();
    f.frame(0);
    store.set(undefined);
    store.set(at(b, 5));
    f.frame(16);
    store.set(undefined);
    f.frame(32);
    expect(seen).toEqual([1, 2, undefined]);
  });

  it("moves over one slot are drawn at most every hoverMoveMs, always at the latest position; another slot or a leave at the next frame", () => {
    const f = frames();
    const store = createHoverStore(f.schedule);
    const shown: (string | undefined)[] = [];
    store.subscribe(() => { const h = store.get(); shown.push(h && `${h.slot.id}@${h.x}`); });
    const a = slot(1), b = slot(2);
    store.set(at(a, 0));
    f.frame(0);
    for (let t = 16, x = 1; t <= 96; t += 16, x++) {
      store.set((h) => (h && h.slot === a ? at(a, x) : h));
      f.frame(t);
    }
    store.set(at(b, 50));
    f.frame(112);
    store.set(undefined);
    f.frame(128);
    // Frames at 16 ms: a move is drawn at 32, 64 and 96 ms; b and the leave at once.
    expect(hoverMoveMs).toBe(32);
    expect(shown).toEqual(["1@0", "1@2", "1@4", "1@6", "2@50", undefined]);
  });

  it("an updater that changes nothing schedules nothing", () => {
    const f = frames();
    const store = createHoverStore(f.schedule);
    let told = 0;
    store.subscribe(() => told++);
    store.set((h) => h);
    f.frame(0);
    expect(told).toBe(0);
  });

  it("a hold closes the card and keeps it closed against a late pointer move until released", () => {
    const f = frames();
    const store = createHoverStore(f.schedule);
    const a = slot(1);
    store.set(at(a, 0));
    f.frame(0);
    store.hold(true);
    f.frame(16);
    expect(store.get()).toBeUndefined();
    store.set(at(a, 3));
    f.frame(32);
    expect(store.get()).toBeUndefined();
    store.hold(false);
    store.set(at(a, 4));
    f.frame(48);
    expect(store.get()?.x).toBe(4);
  });
});
