// Modal yes/no questions and text prompts drawn in the page: a web view's own confirm() and
// prompt() are not dependable in every host. A handler awaits the answer; while a dialog is
// open the backdrop takes every click and the keyboard shortcuts stand still.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

export interface Dialogs {
  // Resolves true on OK, false on Cancel or Escape.
  ask(question: string): Promise<boolean>;
  // Resolves the typed text on OK, null on Cancel or Escape.
  promptText(label: string, initial: string): Promise<string | null>;
}

type Request =
  | { id: number; kind: "ask"; text: string; resolve: (v: boolean) => void }
  | { id: number; kind: "prompt"; text: string; initial: string; resolve: (v: string | null) => void };

let requestSeq = 0;

export function useDialogs(): { dialogs: Dialogs; request: Request | undefined; answer: (value: string | boolean | null) => void } {
  const [request, setRequest] = useState<Request | undefined>(undefined);
  // Requests wait in line: a second question shows only once the first is answered.
  const queue = useRef<Request[]>([]);
  const showing = useRef<Request | undefined>(undefined);

  const showNext = useCallback(() => {
    showing.current = queue.current.shift();
    setRequest(showing.current);
  }, []);

  const enqueue = useCallback((r: Request) => {
    queue.current.push(r);
    if (!showing.current) showNext();
  }, [showNext]);

  const dialogs = useRef<Dialogs>({
    ask: (text) => new Promise<boolean>((resolve) => enqueue({ id: ++requestSeq, kind: "ask", text, resolve })),
    promptText: (text, initial) =>
      new Promise<string | null>((resolve) => enqueue({ id: ++requestSeq, kind: "prompt", text, initial, resolve })),
  }).current;

  const answer = useCallback((value: string | boolean | null) => {
    const r = showing.current;
    if (!r) return;
    if (r.kind === "ask") r.resolve(value === true);
    else r.resolve(typeof value === "string" ? value : null);
    showNext();
  }, [showNext]);

  return { dialogs, request, answer };
}

const focusable = "button, input, select, textarea, [href], [tabindex]:not([tabindex='-1'])";

// The open dialogs' close handlers, the last opened on top: Escape closes that one.
const openDialogs: { close: () => void }[] = [];

// Closes the topmost open dialog; false when none is open.
export function closeTopDialog(): boolean {
  const top = openDialogs[openDialogs.length - 1];
  top?.close();
  return top !== undefined;
}

// What a dialog's backdrop does with the pointer: a click on it closes the dialog, but only when
// the press began there too. A press inside the dialog that is let go over the backdrop (a drag
// of its scrollbar or a text selection that went past its edge) is a click on their common
// ancestor, the backdrop, and must not close it.
export function useBackdropClose(close: () => void): { onPointerDown: (e: PointerEvent) => void; onClick: (e: MouseEvent) => void } {
  const pressedHere = useRef(false);
  return {
    onPointerDown: (e) => { pressedHere.current = e.target === e.currentTarget; },
    onClick: (e) => {
      const here = pressedHere.current && e.target === e.currentTarget;
      pressedHere.current = false;
      if (here) close();
    },
  };
}

// Keeps Tab inside the dialog and hands the focus back to where it was when the dialog closes;
// with `close`, Escape closes the dialog while it is the topmost.
export function useDialogFocus(box: { current: HTMLElement | null }, first?: { current: HTMLElement | null }, close?: () => void) {
  const latestClose = useRef(close);
  latestClose.current = close;
  // On the render that shows the dialog, so an Escape pressed at once finds it.
  useLayoutEffect(() => {
    if (!latestClose.current) return;
    const entry = { close: () => latestClose.current?.() };
    openDialogs.push(entry);
    return () => {
      const i = openDialogs.indexOf(entry);
      if (i >= 0) openDialogs.splice(i, 1);
    };
  }, []);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    (first?.current ?? box.current?.querySelector<HTMLElement>(focusable) ?? box.current)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Tab" || !box.current) return;
      const items = [...box.current.querySelectorAll<HTMLElement>(focusable)].filter((el) => !(el as HTMLButtonElement).disabled);
      if (items.length === 0) return;
      const i = items.indexOf(document.activeElement as HTMLElement);
      const next = e.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i === items.length - 1 ? 0 : i + 1);
      items[next].focus();
      e.preventDefault();
    };
    const node = box.current;
    node?.addEventListener("keydown", onKey);
    return () => {
      node?.removeEventListener("keydown", onKey);
      if (before && before.isConnected && typeof before.focus === "function") before.focus();
    };
  }, []);
}

export function QuestionLayer({ request, answer }: { request: Request; answer: (v: string | boolean | null) => void }) {
  // A fresh dialog for each request, so focus and the typed text start anew.
  return request.kind === "ask"
    ? <QuestionDialog key={request.id} text={request.text} answer={answer} />
    : <PromptDialog key={request.id} text={request.text} initial={request.initial} answer={answer} />;
}

function QuestionDialog({ text, answer }: { text: string; answer: (v: boolean) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const ok = useRef<HTMLButtonElement>(null);
  useDialogFocus(box, ok, () => answer(false));
  return (
    <div class="lm-modal-backdrop lm-modal-backdrop-question" role="presentation">
      <div ref={box} class="lm-modal lm-modal-question" role="alertdialog" aria-modal="true" aria-label="Question">
        <p class="lm-question-text">{text}</p>
        <div class="lm-question-actions">
          <button type="button" class="lm-topbar-action" onClick={() => answer(false)}>Cancel</button>
          <button ref={ok} type="button" class="lm-primary-action" onClick={() => answer(true)}>OK</button>
        </div>
      </div>
    </div>
  );
}

function PromptDialog({ text, initial, answer }: { text: string; initial: string; answer: (v: string | null) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  useDialogFocus(box, input, () => answer(null));
  useEffect(() => input.current?.select(), []);
  return (
    <div class="lm-modal-backdrop lm-modal-backdrop-question" role="presentation">
      <form
        ref={box as never}
        class="lm-modal lm-modal-question"
        role="dialog"
        aria-modal="true"
        aria-label={text}
        onSubmit={(e) => {
          e.preventDefault();
          answer(input.current?.value ?? "");
        }}
      >
        <label class="lm-question-text">
          {text}
          <input ref={input} class="lm-search-input lm-question-input" type="text" defaultValue={initial} aria-label={text} />
        </label>
        <div class="lm-question-actions">
          <button type="button" class="lm-topbar-action" onClick={() => answer(null)}>Cancel</button>
          <button type="submit" class="lm-primary-action">OK</button>
        </div>
      </form>
    </div>
  );
}

QuestionLayer.displayName = "QuestionLayer";
QuestionDialog.displayName = "QuestionDialog";
PromptDialog.displayName = "PromptDialog";
