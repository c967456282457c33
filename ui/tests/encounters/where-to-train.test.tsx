import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { loadEncounterData } from "../../src/encounters";
import { clampTargetLevel, WhereToTrain } from "../../src/encounters/WhereToTrain";

let root: HTMLElement | undefined;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = undefined;
});

function show(props: Partial<Parameters<typeof WhereToTrain>[0]>) {
  root = document.createElement("div");
  document.body.appendChild(root);
  const set: number[] = [];
  act(() => render(
    <WhereToTrain gameName="Pokemon FireRed" level={20} targetLevel={undefined} setTargetLevel={(n) => set.push(n)} locationsLoaded locationsFailed={false} {...props} />,
    root!,
  ));
  return { text: root.textContent ?? "", root, set };
}

describe("Where to train", () => {
  it.each([
    ["no game named", { gameName: "Mystery Gift (Lv 12)" }],
    ["no game at all", { gameName: undefined }],
    ["no level", { level: undefined }],
    ["level 0", { level: 0 }],
  ])("is not shown with %s", (_, props) => {
    expect(show(props).text).toBe("");
  });

  it.each([
    ["asks to open the Pokédex while the data is not loaded", false, "Open the Pokédex tab once to load location data, then come back."],
    ["says so when the data failed to load", true, "Location data could not be loaded."],
  ])("%s", (_label, failed, text) => {
    expect(show({ locationsLoaded: false, locationsFailed: failed }).text).toBe(`Where to train${text}`);
  });

  it("at level 100 the default target is not above the level", () => {
    const { text, root } = show({ level: 100, locationsLoaded: false });
    expect(text).toContain("Already at or above target level. Set a higher target to see grind spots.");
    expect(root.querySelector("input")!.value).toBe("100");
  });

  it("lists the nearest spots of the creature's game", async () => {
    await loadEncounterData();
    const { root } = show({ level: 20, targetLevel: 30 });
    expect(root.querySelector("strong")!.textContent).toBe("FireRed");
    const lines = [...root.querySelectorAll(".lm-grind-list li")].map((li) => li.textContent);
    expect(lines.length).toBe(8);
    for (const l of lines) expect(l).toMatch(/^.+ Lv \d+(-\d+)? · \d+ encounters?$/);
    expect(show({ gameName: "Pokemon Sword/Shield" }).text).toContain("No wild encounter data found for Shield.");
  }, 60_000); // the first load transforms the whole table

  it.each([["0", 1], ["", 1], ["abc", 1], ["55", 55], ["250", 100], ["7.9", 7]])("target %j becomes %i", (typed, want) => {
    expect(clampTargetLevel(typed)).toBe(want);
  });
});
