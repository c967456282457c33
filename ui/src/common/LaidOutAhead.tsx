// A view's content laid out once where it would show, hidden, and taken away again within the
// same turn (`done` removes it): never painted nor found, it leaves WebKit's fonts, text
// measures and style caches made for the view's real opening.
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { hiddenInContentBox } from "./warmup";

export function LaidOutAhead({ done, children }: { done: () => void; children: ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    void box.current?.offsetWidth;
    done();
  }, []);
  return (
    <div ref={box} class="lm-laid-out-ahead" aria-hidden="true" style={hiddenInContentBox}>
      {children}
    </div>
  );
}
