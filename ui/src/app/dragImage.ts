// The picture a card is dragged as. WebKitGTK's own picture of a dragged element is the window's
// rectangle under it (with the hover card lying over it), dimmed and laid on white: in the dark
// theme a light square with the card's corners in it. A picture given as an image the page does
// not show is used as it is, so the card is painted here, as drawn, on what lies behind it.

const colourStop = /(rgba?\([^)]*\)|#[0-9a-f]{3,8}\b)\s*([\d.]+%)?/gi;

function transparent(colour: string): boolean {
  const m = colour.match(/rgba\([^)]*,\s*([\d.]+)\s*\)/);
  return colour === "transparent" || (m !== null && Number(m[1]) === 0);
}

// The last linear gradient among a background's layers (the glows' radial ones lie in the
// window's corners only), with its stops.
function linearLayer(css: string): { across: boolean; stops: [string, number][] } | null {
  const at = css.lastIndexOf("linear-gradient(");
  if (at < 0) return null;
  let depth = 0;
  let end = at + "linear-gradient".length;
  for (; end < css.length; end++) {
    if (css[end] === "(") depth++;
    else if (css[end] === ")" && --depth === 0) break;
  }
  const body = css.slice(at, end);
  const found = [...body.matchAll(colourStop)];
  if (found.length === 0) return null;
  const stops = found.map((m, i): [string, number] => [m[1], m[2] ? parseFloat(m[2]) / 100 : found.length === 1 ? 0 : i / (found.length - 1)]);
  return { across: /\(\s*90deg/.test(body), stops };
}

// A background as the style sheet gives it, over the box (x, y, w, h) in the picture's
// coordinates: its linear gradient, or its colour.
function fillFor(g: CanvasRenderingContext2D, style: CSSStyleDeclaration, x: number, y: number, w: number, h: number): string | CanvasGradient | null {
  const layer = linearLayer(style.backgroundImage);
  if (layer) {
    const grad = layer.across ? g.createLinearGradient(x, 0, x + w, 0) : g.createLinearGradient(0, y, 0, y + h);
    for (const [c, at] of layer.stops) grad.addColorStop(Math.min(1, Math.max(0, at)), c);
    return grad;
  }
  return transparent(style.backgroundColor) ? null : style.backgroundColor;
}

function roundRect(g: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, style: CSSStyleDeclaration) {
  g.beginPath();
  g.roundRect(x, y, w, h, Math.max(0, Math.min(parseFloat(style.borderTopLeftRadius) || 0, w / 2, h / 2)));
}

// The text of a node, line by line as it is laid out.
function textLines(node: Text): { text: string; rect: DOMRect }[] {
  const lines: { text: string; rect: DOMRect }[] = [];
  const range = document.createRange();
  const chars = [...(node.data ?? "")];
  let at = 0;
  for (const ch of chars) {
    range.setStart(node, at);
    range.setEnd(node, (at += ch.length));
    const r = range.getBoundingClientRect();
    const last = lines.at(-1);
    if (last && Math.abs(last.rect.top - r.top) < r.height / 2) last.text += ch;
    else if (r.width > 0 || ch.trim()) lines.push({ text: ch, rect: r });
  }
  return lines;
}

export function paintCard(card: HTMLElement): HTMLCanvasElement {
  const box = card.getBoundingClientRect();
  const canvas = document.createElement("canvas");
  canvas.width = Math.ceil(box.width);
  canvas.height = Math.ceil(box.height);
  const g = canvas.getContext("2d")!;
  g.imageSmoothingEnabled = false;
  // What lies behind the card: the backgrounds of the elements that hold it, outermost first.
  const behind: HTMLElement[] = [];
  for (let e = card.parentElement; e; e = e.parentElement) behind.unshift(e);
  for (const e of behind) {
    const style = getComputedStyle(e);
    // A fixed background lies over the window, any other over its element's box.
    const r = style.backgroundAttachment === "fixed" ? new DOMRect(0, 0, innerWidth, innerHeight) : e.getBoundingClientRect();
    const fill = fillFor(g, style, r.left - box.left, r.top - box.top, r.width, r.height);
    if (fill === null) continue;
    g.fillStyle = fill;
    g.fillRect(0, 0, canvas.width, canvas.height);
  }
  const paint = (e: Element) => {
    const style = getComputedStyle(e);
    if (style.display === "none" || style.visibility === "hidden") return;
    const r = e.getBoundingClientRect();
    const [x, y] = [r.left - box.left, r.top - box.top];
    g.globalAlpha = e === card ? 1 : Number(style.opacity);
    const fill = fillFor(g, style, x, y, r.width, r.height);
    if (fill !== null && r.width > 0 && r.height > 0) {
      g.fillStyle = fill;
      roundRect(g, x, y, r.width, r.height, style);
      g.fill();
    }
    const border = parseFloat(style.borderTopWidth);
    if (border > 0 && r.width > 2 * border && r.height > 2 * border && !transparent(style.borderTopColor)) {
      g.strokeStyle = style.borderTopColor;
      g.lineWidth = border;
      roundRect(g, x + border / 2, y + border / 2, r.width - border, r.height - border, style);
      g.stroke();
    }
    if (e instanceof HTMLImageElement) {
      if (e.complete && e.naturalWidth > 0) g.drawImage(e, x, y, r.width, r.height);
      return;
    }
    for (const child of e.childNodes) {
      if (child instanceof Element) paint(child);
      else if (child instanceof Text && child.data.trim()) {
        g.globalAlpha = Number(style.opacity);
        g.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        g.fillStyle = style.color;
        g.textBaseline = "middle";
        for (const line of textLines(child)) g.fillText(line.text, line.rect.left - box.left, line.rect.top - box.top + line.rect.height / 2);
      }
    }
  };
  paint(card);
  return canvas;
}

// Painted while the pointer rests on a card (the frame after it came, or after a click changed
// the card's look), so the image is decoded when a drag starts: the web view takes an image that
// is not decoded yet as none, and its process may end over it.
let prepared: { card: HTMLElement; image: HTMLImageElement } | null = null;
let pending = 0;

export function prepareDragImage(card: HTMLElement): void {
  cancelAnimationFrame(pending);
  pending = requestAnimationFrame(() => {
    if (!card.isConnected) return;
    const image = new Image();
    image.src = paintCard(card).toDataURL("image/png");
    prepared = { card, image };
  });
}

export function forgetDragImage(card: HTMLElement): void {
  cancelAnimationFrame(pending);
  if (prepared?.card === card) prepared = null;
}

// At the drag's start: the card's picture, held where the pointer holds the card. Without one
// ready the web view draws its own.
export function setCardDragImage(e: DragEvent, card: HTMLElement): void {
  const image = prepared?.card === card ? prepared.image : null;
  if (!e.dataTransfer || !image?.complete || image.naturalWidth === 0) return;
  const box = card.getBoundingClientRect();
  e.dataTransfer.setDragImage(image, Math.round(e.clientX - box.left), Math.round(e.clientY - box.top));
}
