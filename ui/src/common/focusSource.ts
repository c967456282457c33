// Which kind of input moved the focus last, kept on the root element as data-focus-source
// ("keyboard" or "pointer") so that the style sheet draws a focus ring whenever the keyboard
// moved it. :focus-visible alone is not enough: the desktop window's web view leaves it off for
// focus that a key handler hands on, and the dialogs hand Tab on that way to keep focus inside.
export function trackFocusSource(root: HTMLElement = document.documentElement): () => void {
  const keyboard = (e: KeyboardEvent) => {
    if (!e.ctrlKey && !e.metaKey && !e.altKey) root.dataset.focusSource = "keyboard";
  };
  const pointer = () => {
    root.dataset.focusSource = "pointer";
  };
  window.addEventListener("keydown", keyboard, true);
  window.addEventListener("pointerdown", pointer, true);
  return () => {
    window.removeEventListener("keydown", keyboard, true);
    window.removeEventListener("pointerdown", pointer, true);
  };
}
