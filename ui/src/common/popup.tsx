// What the cards that scroll on their own share: a menu drawn at the window's level beside the
// button that opened it (no scrolling card clips it, and it opens upwards or moves sideways where
// the window's edge would cut it), and the return to the card's top when it shows something else.
import type { ComponentChildren, RefObject } from "preact";
import { createPortal } from "preact/compat";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

export interface Box { left: number; top: number; width: number; height: number }
export interface Placement { left: number; top: number; maxHeight: number }

const gap = 6;
const edge = 8;
// The style sheet's cap; a longer list scrolls inside the menu.
const tallest = 260;

// Below the anchor when the menu fits there or there is more room below than above, else above;
// never past the window's edges (a menu taller than the room scrolls within maxHeight).
export function placeBeside(anchor: Box, menu: { width: number; height: number }, view: { width: number; height: number }): Placement {
  const below = view.height - (anchor.top + anchor.height + gap) - edge;
  const above = anchor.top - gap - edge;
  const down = menu.height <= below || below >= above;
  const maxHeight = Math.max(0, down ? below : above);
  const height = Math.min(menu.height, maxHeight);
  const top = down ? anchor.top + anchor.height + gap : anchor.top - gap - height;
  const left = Math.max(edge, Math.min(anchor.left, view.width - menu.width - edge));
  return { left, top, maxHeight };
}

export function AnchoredMenu(p: { anchor: RefObject<HTMLElement>; class: string; label?: string; children: ComponentChildren }) {
  const menu = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<Placement | undefined>(undefined);
  useLayoutEffect(() => {
    const place = () => {
      const a = p.anchor.current;
      const m = menu.current;
      if (!a || !m) return;
      const r = a.getBoundingClientRect();
      const next = placeBeside({ left: r.left, top: r.top, width: r.width, height: r.height },
                               { width: m.offsetWidth, height: Math.min(m.scrollHeight, tallest) }, { width: window.innerWidth, height: window.innerHeight });
      setAt((cur) => (cur && cur.left === next.left && cur.top === next.top && cur.maxHeight === next.maxHeight ? cur : next));
    };
    place();
    // The card under the button scrolls, the window resizes: the menu follows its button.
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
  }, [p.anchor]);
  const style = at
    ? { left: `${at.left}px`, top: `${at.top}px`, maxHeight: `${Math.min(tallest, at.maxHeight)}px` }
    : { left: "0px", top: "0px", visibility: "hidden" };
  return createPortal(
    <div ref={menu} class={p.class} role="menu" aria-label={p.label} style={style}>{p.children}</div>,
    document.body,
  );
}

AnchoredMenu.displayName = "AnchoredMenu";

// The element scrolls back to its top when `shown` changes. Its position is remembered from its
// own scroll events, so a change of content never forces a layout just to read it.
export function useScrollToTopOn(shown: unknown): { ref: RefObject<HTMLElement>; onScroll: (e: Event) => void } {
  const ref = useRef<HTMLElement>(null);
  const top = useRef(0);
  useLayoutEffect(() => {
    if (top.current !== 0 && ref.current) ref.current.scrollTop = 0;
    top.current = 0;
  }, [shown]);
  const onScroll = useCallback((e: Event) => { top.current = (e.currentTarget as HTMLElement).scrollTop; }, []);
  return { ref, onScroll };
}
