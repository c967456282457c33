// A vault of 20,000 in the real window, by a player's own pointer and keys through X: the box
// tab row's scrollbar dragged to either end and End and Home on a tab reach the last and first
// box at once; the pickers' scrollbar and End reach the last creature with the web process's memory
// bounded; and two cards dropped at one spot of the tab row both go to the box under it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { freshStart, realInput, waitFor } from "./webdriver.mjs";
import { ownWindowForFile } from "./shared-host.mjs";
import { processTree } from "../../../scripts/lib/proc-cpu.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { packedVaultText } from "../../../scripts/lib/stored-vault.mjs";

const shared = ownWindowForFile();
const page = shared.page;
const doc = realisticVaultDocument(20000);
const storage = {
  "lumivarrent.vault.v2": packedVaultText(doc),
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true, confirmDestructive: false }),
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nav = (label) => `//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .=${JSON.stringify(label)}]]`;
const boxName = (b) => b.name;

// The tabs wholly inside the row's view, by name, and the row's scroll.
const row = () => page().execute(`
  const strip = document.querySelector(".lm-vault-box-tabs");
  const r = strip.getBoundingClientRect();
  const seen = [...strip.querySelectorAll(".lm-vault-box-tab")].filter((t) => {
    const b = t.getBoundingClientRect();
    return b.left >= r.left - 0.5 && b.right <= r.right + 0.5;
  });
  return { seen: seen.map((t) => t.title), scroll: strip.scrollLeft, focused: document.activeElement?.title ?? null,
           rect: { left: r.left, right: r.right, bottom: r.bottom - strip.clientTop } };`);

// A scroller's scrollbar thumb pressed at its present place and dragged, in steps, past the
// scroller's end on the side `to`. The thumb's place is worked out as the page's style draws it:
// the track inset by `margin` at both ends, the thumb at least 40 px, the bar `bar` px thick.
async function dragThumb(input, to, { scroller = ".lm-vault-box-tabs", vertical = false, margin = 14, bar = 6 } = {}) {
  // Where it stands once it stands still: a dialog opening grows into place.
  await waitFor(() => page().execute(`return document.getAnimations().every((a) => a.playState !== "running");`), 5000, "the page at rest");
  const at = await page().execute(`
    const [sel, vertical, margin, bar] = arguments;
    const s = document.querySelector(sel);
    const r = s.getBoundingClientRect();
    const [size, full, pos] = vertical ? [s.clientHeight, s.scrollHeight, s.scrollTop] : [s.clientWidth, s.scrollWidth, s.scrollLeft];
    const track = size - 2 * margin;
    const thumb = Math.max(40, track * size / full);
    const along = margin + (track - thumb) * pos / (full - size) + thumb / 2;
    const across = (vertical ? s.clientWidth + s.clientLeft : s.clientHeight + s.clientTop) + bar / 2;
    return vertical
      ? { x: r.left + across, y: r.top + s.clientTop + along, start: r.top, end: r.bottom }
      : { x: r.left + s.clientLeft + along, y: r.top + across, start: r.left, end: r.right };`, [scroller, vertical, margin, bar]);
  input.moveTo(at);
  input.press();
  const goal = to === "end" ? at.end + 40 : at.start - 40;
  for (let i = 1; i <= 8; i++) {
    const step = ((vertical ? goal - at.y : goal - at.x) * i) / 8;
    input.moveTo(vertical ? { x: at.x, y: at.y + step } : { x: at.x + step, y: at.y });
    await sleep(30);
  }
  input.release();
}

test("at 20,000 the tab row's scrollbar dragged to its end and End show the last box, and its start and Home the first", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  await input.click(nav("Vault"));
  await waitFor(async () => (await row()).seen.length > 2 && (await row()).seen[0] === "Inbox", 30000, "the tab row");
  const first = boxName(doc.boxes[0]);
  const last = boxName(doc.boxes.at(-1));

  await dragThumb(input, "end");
  await waitFor(async () => (await row()).seen.at(-1) === last, 5000, "the last box's tab in view after the drag").catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await row())}`);
  });
  await dragThumb(input, "start");
  await waitFor(async () => (await row()).seen[0] === first, 5000, "the first box's tab in view after the drag back");

  // A click on a tab focuses it; End and Home go on from it.
  await input.click(".lm-vault-box-tab-active");
  await waitFor(async () => (await row()).focused === first, 5000, "the first tab focused by the click");
  input.key("End");
  const atEnd = await waitFor(async () => { const r = await row(); return r.seen.at(-1) === last && r.focused === last && r; }, 5000, "End");
  assert.ok(atEnd.scroll > 50000, `the row scrolled to ${atEnd.scroll}`);
  input.key("Home");
  await waitFor(async () => { const r = await row(); return r.seen[0] === first && r.focused === first && r.scroll < 20; }, 5000, "Home");
  assert.equal(await page().execute(`return document.querySelector(".lm-topbar .lm-box-title").textContent;`), first);
});

// A card dragged as a player drags it: pressed, moved past the drag threshold and over the
// target in steps, held there a moment, released.
async function dragCard(input, to) {
  const from = await input.centre(".lm-grid .lm-slot");
  input.moveTo(from);
  await sleep(100);
  input.press();
  await sleep(100);
  for (let i = 1; i <= 16; i++) {
    input.moveTo({ x: from.x + ((to.x - from.x) * i) / 16, y: from.y + ((to.y - from.y) * i) / 16 });
    await sleep(40);
  }
  for (let i = 0; i < 4; i++) {
    input.moveTo({ x: to.x + (i % 2 ? 2 : -2), y: to.y });
    await sleep(60);
  }
  input.release();
}

test("two cards dropped at one spot of the tab row both go to the box under it, and the row stays where it is", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  await input.click(nav("Vault"));
  await waitFor(async () => (await row()).seen[0] === "Inbox", 30000, "the tab row");
  // The last box shown ("[" from the first), its tab far from the row's start once the row is
  // dragged back there.
  input.key("bracketleft");
  const last = doc.boxes.at(-1);
  await waitFor(async () => (await row()).seen.at(-1) === boxName(last), 5000, "the last box shown");
  await dragThumb(input, "start");
  const before = await waitFor(async () => { const r = await row(); return r.seen[0] === "Inbox" && r; }, 5000, "the row's start");
  const target = doc.boxes[1];
  assert.equal(before.seen[1], boxName(target));
  const spot = await input.centre(`//button[contains(@class, "lm-vault-box-tab")][@title=${JSON.stringify(boxName(target))}]`);
  const countOf = (name) => page().execute(`return [...document.querySelectorAll(".lm-vault-box-tab")].find((t) => t.title === arguments[0])?.querySelector(".lm-vault-box-tab-count").textContent;`, [name]);
  const inTarget = Number(await countOf(boxName(target)));
  const inLast = doc.entries.filter((e) => e.boxId === last.id).length;
  for (let n = 1; n <= 2; n++) {
    await dragCard(input, spot);
    await waitFor(async () => Number(await countOf(boxName(target))) === inTarget + n, 10000, `drop ${n} in ${boxName(target)}`).catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify(await row())}`);
    });
    const after = await row();
    assert.equal(after.scroll, before.scroll, `the row moved after drop ${n}`);
    assert.deepEqual(after.seen.slice(0, 3), before.seen.slice(0, 3));
  }
  assert.equal(await page().execute(`return document.querySelector(".lm-topbar .lm-box-title").textContent;`), boxName(last));
  assert.equal(await page().execute(`return document.querySelectorAll(".lm-grid .lm-slot").length;`), inLast - 2);
});

// The largest resident memory among the host's web processes, in MB.
function webProcessMb() {
  let most = 0;
  for (const pid of processTree(shared.app.host.pid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      most = Math.max(most, Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024);
    } catch { /* gone meanwhile */ }
  }
  return most;
}

test("at 20,000 the scrollbar's thumb and End in Team Builder's and Compare's pickers reach the last creature, Return picks it, Home the first, and the web process stays under 500 MB", async () => {
  await freshStart(page(), storage);
  const input = await realInput(shared.app);
  const order = new Map(doc.boxes.map((b, i) => [b.id, i]));
  const listed = [...doc.entries].sort((a, b) => order.get(a.boxId) - order.get(b.boxId));
  const picker = () => page().execute(`
    const grid = document.querySelector(".lm-modal-picker .lm-picker-grid");
    if (!grid) return null;
    const r = grid.getBoundingClientRect();
    const seen = [...grid.querySelectorAll(".lm-picker-item")].filter((b) => { const x = b.getBoundingClientRect(); return x.top >= r.top - 0.5 && x.bottom <= r.bottom + 0.5; });
    return { seen: seen.map((b) => b.querySelector(".lm-picker-name").textContent), drawn: grid.querySelectorAll(".lm-picker-item").length,
             focused: document.activeElement?.closest(".lm-picker-item")?.querySelector(".lm-picker-name").textContent ?? null };`);
  const roads = [
    { view: "Team Builder", open: ".lm-team-slot-add", picked: () => page().execute(`return [...document.querySelectorAll(".lm-team-slot-name")].map((n) => n.textContent);`) },
    { view: "Compare", open: ".lm-compare-grid > .lm-compare-card:nth-child(1) .lm-primary-action", picked: () => page().execute(`return [document.querySelector(".lm-compare-card h2")?.textContent];`) },
  ];
  for (const road of roads) {
    await input.click(nav(road.view));
    await input.click(road.open);
    await waitFor(async () => (await picker())?.seen.length > 0, 30000, `${road.view}'s picker`);
    // Its scrollbar's thumb is there to be grabbed: dragged to the end and back.
    const thumb = { scroller: ".lm-modal-picker .lm-picker-grid", vertical: true, margin: 6, bar: 8 };
    await dragThumb(input, "end", thumb);
    await waitFor(async () => (await picker()).seen.at(-1) === listed.at(-1).displayName, 5000, "the last creature after the drag").catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify(await picker())}`);
    });
    await dragThumb(input, "start", thumb);
    await waitFor(async () => (await picker()).seen[0] === listed[0].displayName, 5000, "the first creature after the drag back");
    input.key("End");
    const end = await waitFor(async () => { const p = await picker(); return p.seen.at(-1) === listed.at(-1).displayName && p.focused === p.seen.at(-1) && p; }, 5000, "End").catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify(await picker())}`);
    });
    assert.ok(end.drawn < 200, `${end.drawn} entries drawn`);
    input.key("Home");
    await waitFor(async () => { const p = await picker(); return p.seen[0] === listed[0].displayName && p.focused === listed[0].displayName; }, 5000, "Home");
    input.key("End");
    await waitFor(async () => (await picker()).focused === listed.at(-1).displayName, 5000, "End again");
    // Under the bound with room to spare: a 20,000 vault with a picker at its end held
    // 884 MB when every row scrolled past stayed drawn.
    const mb = webProcessMb();
    assert.ok(mb > 0 && mb < 500, `the web process holds ${mb.toFixed(0)} MB`);
    input.key("Return");
    await waitFor(async () => (await picker()) === null, 10000, "the picker to close");
    assert.deepEqual(await road.picked(), [listed.at(-1).displayName]);
  }
});
