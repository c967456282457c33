// A long list drawn only near its view. Every item has its place along the list from the start
// (its drawn size once measured, a guess before), so the scrollbar spans the whole list and a
// jump to either end lands at once; items far from the view are not in the page, and spacers
// stand in for them.
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

export interface WindowOptions {
  count: number;
  axis: "x" | "y";
  // The space the container puts between items, until its style is read.
  gap: number;
  // What an item's size depends on: a changed key is measured again.
  keyOf: (i: number) => string;
  // The size of an item not drawn yet; `typical` is the mean size of its kind's first drawn items.
  estimate: (i: number, typical: number | undefined) => number;
  kindOf?: (i: number) => string;
  // Drawn beyond each side of the view, in pixels.
  overscan: number;
  // Drawn wherever they are (the current box's tab).
  keep?: readonly number[];
  // Without a laid-out view (hidden, or no layout at all) this many items are drawn from the top.
  unlaid?: number;
}

// A run of consecutive items to draw, after `before` pixels of spacer; `after` ends the list.
export interface Run { from: number; to: number; before: number }
export interface Drawn { runs: Run[]; after: number }

const typicalOf = 16;

// The places and sizes of the items: measured ones as drawn, the others guessed.
export class ListPlaces {
  starts = new Float64Array(1);
  total = 0;
  private readonly measured = new Map<string, number>();
  private readonly kinds = new Map<string, { sum: number; n: number }>();

  constructor(private o: Pick<WindowOptions, "count" | "gap" | "keyOf" | "estimate" | "kindOf">) {
    this.layOut();
  }

  update(o: Pick<WindowOptions, "count" | "gap" | "keyOf" | "estimate" | "kindOf">) {
    this.o = o;
    this.layOut();
  }

  size(i: number): number {
    const { keyOf, kindOf, estimate } = this.o;
    const known = this.measured.get(keyOf(i));
    if (known !== undefined) return known;
    const kind = this.kinds.get(kindOf?.(i) ?? "");
    return estimate(i, kind ? kind.sum / kind.n : undefined);
  }

  // Sizes as drawn; answers whether any place changed (a size other than its guess, or a kind's
  // typical size moved).
  measure(sizes: readonly (readonly [number, number])[]): boolean {
    let changed = false;
    const typical = new Map([...this.kinds].map(([kind, k]) => [kind, k.sum / k.n]));
    for (const [i, size] of sizes) {
      const key = this.o.keyOf(i);
      const was = this.measured.get(key);
      if (Math.abs(this.size(i) - size) >= 0.5) changed = true;
      if (was !== undefined && Math.abs(was - size) < 0.5) continue;
      this.measured.set(key, size);
      // A kind's typical size settles on its first few drawn items: moved by every later one,
      // it would move every place after them and the view at the list's end with them.
      const kind = this.o.kindOf?.(i) ?? "";
      const k = this.kinds.get(kind) ?? { sum: 0, n: 0 };
      if (k.n < typicalOf) {
        if (was === undefined) k.n++;
        k.sum += size - (was ?? 0);
        this.kinds.set(kind, k);
      }
    }
    for (const [kind, k] of this.kinds) {
      const before = typical.get(kind);
      if (before === undefined || Math.abs(before - k.sum / k.n) >= 0.01) changed = true;
    }
    if (changed) this.layOut();
    return changed;
  }

  private layOut() {
    const { count, gap } = this.o;
    const starts = new Float64Array(count + 1);
    for (let i = 0; i < count; i++) starts[i + 1] = starts[i] + this.size(i) + gap;
    this.starts = starts;
    this.total = count > 0 ? starts[count] - gap : 0;
  }

  end(i: number): number {
    return this.starts[i + 1] - this.o.gap;
  }

  // The first item that ends after `at`.
  indexAt(at: number): number {
    const { count } = this.o;
    let lo = 0;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.end(mid) <= at) lo = mid + 1;
      else hi = mid;
    }
    return Math.min(lo, Math.max(0, count - 1));
  }

  // Items overlapping [from, to).
  range(from: number, to: number): [number, number] {
    if (this.o.count === 0) return [0, 0];
    const first = this.indexAt(from);
    let last = first;
    while (last < this.o.count && this.starts[last] < to) last++;
    return [first, Math.max(last, first + 1)];
  }

  // The runs to draw for a range and the items kept beside it, with the spacers between.
  drawn([from, to]: [number, number], keep: readonly number[] = []): Drawn {
    const { count, gap } = this.o;
    const singles = keep.filter((i) => i >= 0 && i < count && (i < from || i >= to)).sort((a, b) => a - b);
    const runs: [number, number][] = [];
    for (const i of [...new Set(singles)]) runs.push([i, i + 1]);
    if (to > from) runs.push([from, to]);
    runs.sort((a, b) => a[0] - b[0]);
    let at = 0;
    const out: Run[] = [];
    for (const [f, t] of runs) {
      // A spacer is an item of the flex row: the gap after it is the gap before item f.
      out.push({ from: f, to: t, before: f > at ? this.starts[f] - this.starts[at] - gap : 0 });
      at = t;
    }
    return { runs: out, after: count > at ? this.total - this.starts[at] : 0 };
  }
}

// The hook: the element the list scrolls in (`scroller`), the runs to draw, and `reveal`, which
// scrolls an item whole into view once its place is known. Each drawn item carries
// data-index={i} and is a direct child of the scroller, as the spacers are.
export function useWindowed(o: WindowOptions) {
  const places = useRef<ListPlaces | null>(null);
  // The scroller's own flex gap, once read.
  const gap = useRef<number | undefined>(undefined);
  const withGap = { ...o, gap: gap.current ?? o.gap };
  if (!places.current) places.current = new ListPlaces(withGap);
  else places.current.update(withGap);
  const p = places.current;
  const el = useRef<HTMLElement | null>(null);
  const [, redraw] = useState(0);
  const focused = useRef<number | undefined>(undefined);
  const revealing = useRef<{ i: number; passes: number } | undefined>(undefined);
  // The first item in view after the last drawing, where it was on screen, and the scroll then.
  const anchor = useRef<{ i: number; onScreen: number; scroll: number; atEnd: boolean } | undefined>(undefined);
  // Where the first item starts in the scroller's own scroll (its padding).
  const pad = useRef(0);
  const latest = useRef(o);
  latest.current = o;
  const shown = useRef<[number, number]>([0, 0]);
  // Drawings in a row that the last one asked for.
  const passes = useRef(0);

  const x = () => latest.current.axis === "x";
  const scrollOf = (s: HTMLElement) => (x() ? s.scrollLeft : s.scrollTop);
  const setScroll = (s: HTMLElement, v: number) => {
    if (x()) s.scrollLeft = v;
    else s.scrollTop = v;
  };
  const viewSize = (s: HTMLElement) => (x() ? s.clientWidth : s.clientHeight);
  const wanted = (slack = 1): [number, number] => {
    const s = el.current;
    const size = s ? viewSize(s) : 0;
    if (!s || size === 0) return [0, Math.min(latest.current.count, latest.current.unlaid ?? 40)];
    const at = scrollOf(s) - pad.current;
    const over = latest.current.overscan * slack;
    return places.current!.range(at - over, at + size + over);
  };

  const range = wanted();
  shown.current = range;
  const keep = [...(o.keep ?? []), ...(focused.current !== undefined ? [focused.current] : [])];
  const drawn = p.drawn(range, keep);

  // The drawn items as they are now: index, start in the list and size; and the view.
  const look = (s: HTMLElement) => {
    const size = viewSize(s);
    const box = s.getBoundingClientRect();
    const scroll = scrollOf(s);
    // The padding from the style: a spacer far out of view has no exact place on screen.
    const style = getComputedStyle(s);
    pad.current = parseFloat(x() ? style.paddingLeft : style.paddingTop) || 0;
    // Sizes as laid out: a dialog opening is drawn scaled for a moment.
    const scale = (x() ? box.width / s.offsetWidth : box.height / s.offsetHeight) || 1;
    const from = (r: DOMRect) => (x() ? (r.left - box.left) / scale - s.clientLeft : (r.top - box.top) / scale - s.clientTop) + scroll;
    const items: [number, number, number][] = [];
    for (const c of s.children) {
      const i = (c as HTMLElement).dataset?.index;
      if (i === undefined) continue;
      const r = c.getBoundingClientRect();
      items.push([Number(i), from(r) - pad.current, (x() ? r.width : r.height) / scale]);
    }
    return { items, scroll, size, max: (x() ? s.scrollWidth : s.scrollHeight) - size };
  };
  // What the player sees: the first drawn item in view and where it is on screen, or the end.
  const remember = ({ items, scroll, max }: ReturnType<typeof look>) => {
    const inView = items.find(([, start, z]) => start + z + pad.current > scroll);
    anchor.current = { i: inView?.[0] ?? -1, onScreen: inView ? inView[1] + pad.current - scroll : 0, scroll, atEnd: scroll > 0 && scroll >= max - 1 };
  };

  // After each drawing: what was in view stays where it was on screen (or the end stays in
  // view) when only the drawing changed, the drawn items are measured, and the view is drawn
  // again where places changed.
  useLayoutEffect(() => {
    const s = el.current;
    if (!s || viewSize(s) === 0) return;
    const style = getComputedStyle(s);
    const styleGap = parseFloat(x() ? style.columnGap : style.rowGap);
    if (Number.isFinite(styleGap) && styleGap !== (gap.current ?? latest.current.gap)) {
      gap.current = styleGap;
      redraw((n) => n + 1);
      return;
    }
    let now = look(s);
    const a = anchor.current;
    if (a && Math.abs(now.scroll - a.scroll) < 1) {
      const was = now.items.find(([i]) => i === a.i);
      if (a.atEnd) setScroll(s, now.max);
      else if (was && Math.abs(was[1] + pad.current - now.scroll - a.onScreen) >= 1) setScroll(s, was[1] + pad.current - a.onScreen);
    }
    const changed = p.measure(now.items.map(([i, , z]) => [i, z]));
    const r = revealing.current;
    if (r && r.i >= latest.current.count) revealing.current = undefined;
    else if (r) {
      const item = now.items.find(([i]) => i === r.i);
      const start = p.starts[r.i] + pad.current;
      const end = start + p.size(r.i);
      const at = scrollOf(s);
      if (start < at) setScroll(s, start - 8);
      else if (end > at + now.size) setScroll(s, end - now.size + 8);
      if ((item && !changed) || ++r.passes > 6) revealing.current = undefined;
    }
    now = { ...now, scroll: scrollOf(s) };
    remember(now);
    const [f, t] = wanted();
    // Sizes that kept changing with each drawing (none seen) would otherwise draw for ever.
    if ((changed || f !== shown.current[0] || t !== shown.current[1] || revealing.current) && ++passes.current <= 24) redraw((n) => n + 1);
    else passes.current = 0;
  });

  const onScroll = useCallback(() => {
    const s = el.current;
    if (!s || viewSize(s) === 0) return;
    passes.current = 0;
    remember(look(s));
    const [f, t] = shown.current;
    // Drawn again only once the view comes within half the overscan of what is drawn.
    const [need0, need1] = wanted(0.5);
    if (need0 < f || need1 > t) redraw((n) => n + 1);
  }, []);

  const scroller = useCallback((node: HTMLElement | null) => {
    el.current?.removeEventListener("scroll", onScroll);
    el.current = node;
    node?.addEventListener("scroll", onScroll, { passive: true });
  }, [onScroll]);

  // The item holding the focus stays drawn, so the keys go on from it.
  const onFocusIn = useCallback((e: FocusEvent) => {
    const item = (e.target as Element | null)?.closest?.("[data-index]") as HTMLElement | null;
    const i = item && item.parentElement === el.current ? Number(item.dataset.index) : undefined;
    if (i !== focused.current) {
      focused.current = i;
      redraw((n) => n + 1);
    }
  }, []);
  const onFocusOut = useCallback((e: FocusEvent) => {
    if (el.current?.contains(e.relatedTarget as Node | null) || focused.current === undefined) return;
    focused.current = undefined;
    redraw((n) => n + 1);
  }, []);

  const reveal = useCallback((i: number) => {
    revealing.current = { i, passes: 0 };
    passes.current = 0;
    redraw((n) => n + 1);
  }, []);

  return { scroller, drawn, reveal, onFocusIn, onFocusOut, element: el };
}
