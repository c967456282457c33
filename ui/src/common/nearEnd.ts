// The end of a list drawn in parts: an element after its last drawn item that calls `near` each
// time it comes within the observer's margin of its root (the viewport, or the element `rootOf`
// names), so the next part is drawn before anyone scrolls to it.
import { useCallback, useEffect, useRef } from "preact/hooks";

export function useNearEnd(near: () => void, margin: string, rootOf?: (el: HTMLElement) => Element | null): (el: HTMLElement | null) => void {
  const observer = useRef<IntersectionObserver | null>(null);
  const latest = useRef({ near, margin, rootOf });
  latest.current = { near, margin, rootOf };
  const sentinel = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    const { margin: rootMargin, rootOf: root } = latest.current;
    observer.current = new IntersectionObserver((seen) => {
      if (seen.some((e) => e.isIntersecting)) latest.current.near();
    }, { root: root?.(el) ?? null, rootMargin });
    observer.current.observe(el);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);
  return sentinel;
}
