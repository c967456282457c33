import { describe, expect, it } from "vitest";
import { fontUse, warmFonts, warmNameSizes } from "../../src/common/warmup";

function sheetOf(css: string): CSSStyleSheet {
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
  return style.sheet as CSSStyleSheet;
}

describe("the fonts made ahead", () => {
  it("takes the rem and px sizes and the weights of every rule, nested ones too, and leaves out what only layout knows", () => {
    const sheet = sheetOf(`
      .a { font-size: .78rem; font-weight: 800; }
      .b { font-size: 12px; }
      .c { font-size: .8em; }
      .d { font-size: max(.55rem, min(.78rem, calc(100cqi / 8))); font-weight: bold; }
      @media (max-width: 900px) { .e { font-size: 1.6rem; font-weight: 900; } }
      .f { font: inherit; }`);
    const use = fontUse([sheet]);
    expect(use.sizes.sort()).toEqual(["0.78rem", "12px", "1.6rem"].sort());
    expect(use.weights.sort()).toEqual(["400", "700", "800", "900"]);
    expect(use.pairs).toEqual([["0.78rem", "800"], ["1.6rem", "900"]]);
    sheet.ownerNode?.remove();
  });

  it("styles every size at every weight and leaves nothing behind in the page", async () => {
    const made: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        for (const s of (n as HTMLElement).querySelectorAll("span")) made.push(`${s.style.fontSize} ${s.style.fontWeight}`);
      }
    });
    observer.observe(document.body, { childList: true });
    const before = document.body.children.length;
    await warmFonts(document, { sizes: [".7rem", "12px"], weights: ["400", "800"], pairs: [["12px", "800"]] });
    observer.disconnect();
    expect(made[0]).toBe("12px 800");
    expect(made.sort()).toEqual(["0.7rem 400", "0.7rem 800", "12px 400", "12px 800"]);
    expect(document.body.children.length).toBe(before);
  });

  it("lays out a hidden card for each name length inside the grid's panel, and leaves the panel as it was", async () => {
    const panel = document.createElement("section");
    panel.className = "lm-grid-card";
    panel.innerHTML = "<div class=\"lm-grid-empty\">No save imported</div>";
    document.body.appendChild(panel);
    const before = panel.innerHTML;
    const lengths: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        const box = n as HTMLElement;
        expect(box.getAttribute("aria-hidden")).toBe("true");
        expect(box.style.visibility).toBe("hidden");
        for (const name of box.querySelectorAll(".lm-grid > button.lm-slot > .lm-slot-footer > .lm-slot-name")) lengths.push((name as HTMLElement).style.getPropertyValue("--lm-name-len"));
      }
    });
    observer.observe(panel, { childList: true });
    await warmNameSizes(document, [6, 9, 12, 13, 14, 15, 16, 20]);
    observer.disconnect();
    expect(lengths).toEqual(["6", "9", "12", "13", "14", "15", "16", "20"]);
    expect(panel.innerHTML).toBe(before);
    panel.remove();
  });

  it("makes no name sizes where no grid panel shows", async () => {
    const before = document.body.innerHTML;
    await warmNameSizes(document, [6, 7]);
    expect(document.body.innerHTML).toBe(before);
  });
});
