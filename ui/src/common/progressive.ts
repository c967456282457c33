// Long lists drawn a piece at a time: the first screens at once and more as the list's end
// comes near what is in view, so opening or switching never waits for items nobody can see yet.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";

export interface ProgressiveOptions {
  first?: number;
  more?: number;
  // The element the list scrolls in, from the end marker; none: the window.
  scroller?: (marker: HTMLElement) => Element | null;
}

// How many items of `list` to draw, and the ref of a marker placed after the last drawn one.
// A new list starts again from the first screens.
export function useProgressiveCount(
  list: readonly unknown[],
  { first = 24, more = 120, scroller }: ProgressiveOptions = {},
): [number, (el: HTMLElement | null) => void] {
  const state = useRef({ list, count: first });
  if (state.current.list !== list) state.current = { list, count: first };
  const [, redraw] = useState(0);
  const observer = useRef<IntersectionObserver | null>(null);
  const markerEl = useRef<HTMLElement | null>(null);
  const latestScroller = useRef(scroller);
  latestScroller.current = scroller;
  const marker = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    markerEl.current = el;
    if (!el) return;
    observer.current = new IntersectionObserver((seen) => {
      if (!seen.some((e) => e.isIntersecting)) return;
      state.current.count += more;
      redraw((n) => n + 1);
    }, { root: latestScroller.current?.(el) ?? null, rootMargin: "800px" });
    observer.current.observe(el);
  }, [more]);
  useEffect(() => () => observer.current?.disconnect(), []);
  // Without an observer (an old web view) everything is drawn.
  const count = typeof IntersectionObserver === "function" ? state.current.count : list.length;
  // An observer speaks only when the marker comes into reach or leaves it: observed afresh after
  // each step, it says again whether the marker is still in reach after what was added.
  useEffect(() => {
    const o = observer.current;
    const el = markerEl.current;
    if (!o || !el) return;
    o.unobserve(el);
    o.observe(el);
  }, [count]);
  return [count, marker];
}

// Resolves once the page has painted what is rendered now: a frame's callback runs just before
// the paint, and a task queued from it runs after. A page out of sight draws no frames, so it
// waits no more than a moment.
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const done = () => resolve();
    setTimeout(done, 1000);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(done, 0));
  });
}
