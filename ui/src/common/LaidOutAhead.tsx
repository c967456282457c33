// A view's content laid out once where it would show, hidden, and taken away again within the
// same turn (`done` removes it): never painted nor found, it leaves WebKit's fonts, text
// measures and style caches made for the view's real opening.
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

export function LaidOutAhead({ done, children }: { done: () => void; children: ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    void box.current?.offsetWidth;
    done();
  }, []);
  // In its parent's content box, at the width the view's own content has there.
  return (
    <div ref={box} class="lm-laid-out-ahead" aria-hidden="true" style={{ position: "absolute", left: 0, right: 0, top: 0, padding: "inherit", visibility: "hidden", pointerEvents: "none" }}>
      {children}
    </div>
  );
}
