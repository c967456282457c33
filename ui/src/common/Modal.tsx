// A tool dialog: kicker, title and "×"; a click on the backdrop and Escape close it too.
import { useRef } from "preact/hooks";
import type { ComponentChildren } from "preact";
import { useBackdropClose, useDialogFocus } from "./dialogs";

export function Modal(props: {
  kicker: string; title: string; cls?: string; onClose: () => void; children?: ComponentChildren;
  // The element focused on opening; else the first button (the close button).
  focus?: { current: HTMLElement | null };
}) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, props.focus, props.onClose);
  const backdrop = useBackdropClose(props.onClose);
  return (
    <div class="lm-modal-backdrop" role="presentation" {...backdrop}>
      <div
        ref={box}
        class={props.cls ? `lm-modal ${props.cls}` : "lm-modal"}
        role="dialog"
        aria-modal="true"
        aria-label={props.title}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="lm-modal-head">
          <div>
            <div class="lm-section-kicker">{props.kicker}</div>
            <h2>{props.title}</h2>
          </div>
          <button type="button" class="lm-modal-close" aria-label="Close" onClick={props.onClose}>×</button>
        </div>
        {props.children}
      </div>
    </div>
  );
}

export function TypePills({ types, cls }: { types: readonly string[]; cls?: string }) {
  return (
    <div class={cls ?? "lm-type-row"}>
      {types.map((t, i) => <span key={i} class={`lm-type-pill lm-type-${t.toLowerCase()}`}>{t}</span>)}
    </div>
  );
}

Modal.displayName = "Modal";
TypePills.displayName = "TypePills";
