import { options, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, expect, it } from "vitest";
import { App } from "../../src/app/App";
import { resetVaultStore } from "../../src/vault";
import { loadCoreForTests } from "../helpers/core";

beforeAll(loadCoreForTests);

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
  localStorage.clear();
});

it("a render of the page that changes nothing of the Pokédex redraws none of its tiles", async () => {
  resetVaultStore();
  localStorage.clear();
  root = document.createElement("div");
  document.body.appendChild(root);
  await act(() => render(<App />, root));
  const dexNav = [...root.querySelectorAll<HTMLElement>(".lm-nav-item")].find((b) => b.textContent?.includes("Pokédex"))!;
  await act(() => dexNav.click());
  expect(root.querySelectorAll(".lm-dex-tile").length).toBeGreaterThan(0);

  let tiles = 0;
  const before = options.diffed;
  options.diffed = (vnode) => {
    if (typeof vnode.type === "function" && (vnode.type as { displayName?: string }).displayName === "DexTile") tiles++;
    before?.(vnode);
  };
  try {
    // The theme is the page's own state; the grid's inputs stay the same.
    await act(() => root.querySelector<HTMLElement>(".lm-theme-toggle")!.click());
    expect(root.querySelector(".lm-theme-main")!.textContent).toBe("Light");
  } finally {
    options.diffed = before;
  }
  expect(tiles).toBe(0);
});
