// WebKitGTK makes a font for each size and weight the first time a style needs it, through
// fontconfig, trying in turn every family of the stack that the system lacks: some 10 ms each,
// and a view shown for the first time needs dozens at once (its first opening took 300 ms
// more than the next). The fonts live as long as the page's process, so the sizes and
// weights the stylesheets name are made ahead, a few at a time, while the page is idle.

export interface FontUse {
  sizes: string[];
  weights: string[];
  // Size and weight named by the same rule: made first.
  pairs: [string, string][];
}

// Sizes given in rem or px (the same text as the rule, so the computed size is the same to the
// last bit) and every weight, across all rules, nested ones too. Sizes relative to their parent
// or computed from the layout cannot be known ahead and are left out.
export function fontUse(sheets: Iterable<CSSStyleSheet>): FontUse {
  const sizes = new Set<string>();
  const weights = new Set<string>(["400", "700"]);
  const pairs = new Map<string, [string, string]>();
  const visit = (rules: CSSRuleList) => {
    for (const rule of Array.from(rules)) {
      const style = (rule as CSSStyleRule).style;
      if (style) {
        let size: string | undefined = style.getPropertyValue("font-size").trim();
        if (/^(\d*\.)?\d+(rem|px)$/.test(size)) sizes.add(size);
        else size = undefined;
        let weight: string | undefined = style.getPropertyValue("font-weight").trim();
        if (weight === "bold") weight = "700";
        if (/^\d+$/.test(weight)) weights.add(weight);
        else weight = undefined;
        if (size && weight) pairs.set(`${size} ${weight}`, [size, weight]);
      }
      const nested = (rule as CSSGroupingRule).cssRules;
      if (nested) visit(nested);
    }
  };
  for (const sheet of sheets) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue; // another origin's sheet
    }
    visit(rules);
  }
  return { sizes: [...sizes], weights: [...weights], pairs: [...pairs.values()] };
}

// About 8 ms each: a turn stays short enough not to hold back an input.
const perTurn = 6;

type IdleWindow = { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };

// Calls `fn` once the page is idle; the returned function calls it off.
export function whenIdle(fn: () => void): () => void {
  const w = window as IdleWindow;
  if (w.requestIdleCallback && w.cancelIdleCallback) {
    const id = w.requestIdleCallback(fn, { timeout: 1000 });
    return () => w.cancelIdleCallback!(id);
  }
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
}

const later = (fn: () => void) => void whenIdle(fn);

// Lays out what `fill` puts in a hidden box, a few items per idle turn, the box placed in
// `host` (the body unless given) and gone again within the same turn, so nothing of it is ever
// painted or found.
function inTurns<T>(items: T[], host: () => Element | null, fill: (box: HTMLElement, batch: T[]) => void): Promise<void> {
  const pending = [...items];
  return new Promise((resolve) => {
    const turn = () => {
      const batch = pending.splice(0, perTurn);
      const parent = host();
      if (batch.length === 0 || !parent) return resolve();
      const box = parent.ownerDocument.createElement("div");
      box.setAttribute("aria-hidden", "true");
      box.style.cssText = "position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none";
      fill(box, batch);
      parent.appendChild(box);
      void box.offsetWidth;
      box.remove();
      later(turn);
    };
    later(turn);
  });
}

// One hidden span per size and weight.
export function warmFonts(doc: Document = document, use: FontUse = fontUse(Array.from(doc.styleSheets))): Promise<void> {
  // Then every weight at every size: a size's rule often leaves the weight to an outer one.
  const named = new Set(use.pairs.map(([size, weight]) => `${size} ${weight}`));
  const pending = [...use.pairs, ...use.sizes.flatMap((size) => use.weights.filter((weight) => !named.has(`${size} ${weight}`)).map((weight) => [size, weight]))];
  return inTurns(pending, () => doc.body, (box, batch) => {
    for (const [size, weight] of batch) {
      const span = doc.createElement("span");
      span.style.fontSize = size;
      span.style.fontWeight = weight;
      span.textContent = "Ag";
      box.appendChild(span);
    }
  });
}

// A card's name is set smaller the longer it is, to the card's width: sizes no stylesheet
// names, some 13 ms each the first time a view shows one. They are made for every length at
// the width the cards have now, in a hidden grid of cards inside the grid's own panel (the same
// width as the vault's grid, which the start view shows empty).
export const nameLengths = [6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16];

// Hidden in its parent's content box, at the width the parent's own content has there.
export const hiddenInContentBox = "position:absolute;left:0;right:0;top:0;padding:inherit;visibility:hidden;pointer-events:none";

export function warmNameSizes(doc: Document = document, lengths: readonly number[] = nameLengths): Promise<void> {
  return inTurns([...lengths], () => doc.querySelector(".lm-grid-card"), (box, batch) => {
    // In the panel's content box, as its own grid is.
    box.style.cssText = hiddenInContentBox;
    const grid = doc.createElement("div");
    grid.className = "lm-grid";
    for (const length of batch) {
      const card = doc.createElement("button");
      card.type = "button";
      card.tabIndex = -1;
      card.className = "lm-slot";
      const footer = doc.createElement("div");
      footer.className = "lm-slot-footer";
      const name = doc.createElement("div");
      name.className = "lm-slot-name";
      name.style.setProperty("--lm-name-len", String(length));
      name.textContent = "Ag";
      footer.appendChild(name);
      card.appendChild(footer);
      grid.appendChild(card);
    }
    box.appendChild(grid);
  });
}

// Pictures fetched and decoded ahead are kept, and so is their decoded form, until the page
// goes: the first view to show them then paints without loading or decoding them.
const heldImages: HTMLImageElement[] = [];

export function decodeAhead(urls: readonly string[]): Promise<void> {
  return Promise.all(
    [...new Set(urls)].map((url) => {
      const img = new Image();
      img.src = url;
      heldImages.push(img);
      // A missing picture shows its fallback when drawn.
      return typeof img.decode === "function" ? img.decode().catch(() => {}) : undefined;
    }),
  ).then(() => {});
}
