// core.wasm answers every reference lookup exactly as the native core does.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { loadCore, root } from "./load-core.mjs";

function native(requests) {
  const bin = process.env.LUMI_LOOKUPS || path.join(root, "build/native/core/lumivarrent-lookups");
  const out = execFileSync(bin, [], { input: requests.join("\n") + "\n", maxBuffer: 1 << 28 });
  return JSON.parse(out.toString("utf8"));
}

const groups = ["fast", "medium-fast", "medium-slow", "slow", "erratic", "fluctuating", "unknown", ""];
const edges = [-2147483648, -3, -1, 0, 1, 2, 25, 151, 251, 252, 276, 277, 386, 411, 412, 649, 650, 916, 917,
  918, 919, 920, 1008, 1010, 1024, 1025, 1026, 2147483647];
const itemEdges = [...edges, 4, 13, 17, 52, 71, 72, 137, 149, 174, 175, 206, 227, 261, 267, 271, 311, 312, 328,
  346, 376, 377, 391, 392, 427, 2481, 2482];

const queries = [
  ...edges.flatMap((n) => [`species|${n}`, `dexSpecies|${n}`, `speciesName|${n}`, `generation|${n}`,
    `sprite|${n}|0`, `sprite|${n}|1`, `creatureSprite|${n}|0|0`, `creatureSprite|${n}|0|1`,
    `creatureSprite|${n}|1|1`, `gen3Species|${n}`, `gen9Species|${n}`, `move|${n}`]),
  ...itemEdges.flatMap((n) => [`item|${n}`, `gen3Item|${n}`, `gen2Item|${n}`]),
  ...[-1, 0, 24, 25, 4294967295, 9007199254740991].map((v) => `nature|${v}`),
  ...groups.flatMap((g) => [
    `levels|${g}`,
    ...[-2147483648, -1, 0, 1, 2, 15, 37, 50, 68, 69, 98, 99, 100, 101, 2147483647].map((l) => `experience|${l}|${g}`),
    ...[-9007199254740991, -55, -54, -1, 0, 1, 7, 8, 9, 111, 112, 1957, 50652, 50653, 599999, 600000, 999999,
      1000000, 1640000, 9007199254740991].map((e) => `levelFrom|${g}|${e}`),
  ]),
  ...[-2, -1, 0, 1, 4, 7, 8, 9].flatMap((r) => [0, 30, 31, 126, 127, 224, 225, 255, 256, 4294967295]
    .map((p) => `gender|${p}|${r}`)),
  ...["Normal", "Fairy", "Steel", "fairy", ""].map((t) => `typeChartRow|${t}`),
  "typeMultiplier|Electric|Water,Ground", "typeMultiplier|Fire|Grass,Steel", "typeMultiplier|Water|Water,Dragon",
  "typeMultiplier|Ghost|Steel", "typeMultiplier|Fire|", "typeMultiplier|Shadow|Normal", "typeMultiplier|Ice|Dragon,Flying",
  "species|x", "bogus|1",
];
const tables = ["species", "moves", "items", "gen3Items", "gen2Items", "natures", "types", "typeChart", "gen3Index",
  "gen9Index", "generations", ...groups.map((g) => `levels:${g}`), "nope"];

const core = await loadCore();
const text = (fn, arg) => {
  const size = core.lengthBytesUTF8(arg) + 1;
  const p = core._malloc(size);
  try {
    core.stringToUTF8(arg, p, size);
    return core.UTF8ToString(fn(p));
  } finally {
    core._free(p);
  }
};

test("every lookup answers as natively", () => {
  const want = native(queries);
  assert.equal(want.length, queries.length);
  queries.forEach((q, i) => assert.deepEqual(JSON.parse(text(core._lumi_data_query, q)), want[i], q));
});

test("every whole table is the native one", () => {
  const want = native(tables.map((t) => `table:${t}`));
  tables.forEach((t, i) => assert.deepEqual(JSON.parse(text(core._lumi_data_table, t)), want[i], t));
});

test("the direct exports agree with the native answers", () => {
  const names = [
    ["item", core._lumi_item_name], ["gen3Item", core._lumi_gen3_item_name], ["gen2Item", core._lumi_gen2_item_name],
    ["move", core._lumi_move_name], ["speciesName", core._lumi_species_name],
  ];
  const want = native(names.flatMap(([k]) => itemEdges.map((n) => `${k}|${n}`)));
  let i = 0;
  for (const [k, fn] of names)
    for (const n of itemEdges) assert.equal(core.UTF8ToString(fn(n)), want[i++], `${k} ${n}`);

  const species = native(edges.flatMap((n) => [`gen3Species|${n}`, `gen9Species|${n}`]));
  edges.forEach((n, j) => {
    assert.equal(core._lumi_gen3_species_to_national(n), species[2 * j] ?? 0, `gen3 ${n}`);
    assert.equal(core._lumi_gen9_species_to_national(n), species[2 * j + 1] ?? 0, `gen9 ${n}`);
  });

  const rates = [-1, 0, 1, 4, 7, 8, 9];
  const personalities = [0, 30, 31, 126, 127, 224, 225, 255, 4294967295];
  const pairs = rates.flatMap((r) => personalities.map((p) => [p, r]));
  const genders = native(pairs.map(([p, r]) => `gender|${p}|${r}`));
  const code = { male: 1, female: 2 };
  pairs.forEach(([p, r], j) =>
    assert.equal(core._lumi_gender_from_personality(p, r), genders[j] ? code[genders[j]] : 0, `gender ${p} ${r}`));

  const curves = native(groups.flatMap((g) => [`experience|37|${g}`, `levelFrom|${g}|50653`]));
  groups.forEach((g, j) => {
    const size = core.lengthBytesUTF8(g) + 1;
    const p = core._malloc(size);
    try {
      core.stringToUTF8(g, p, size);
      assert.equal(core._lumi_experience_for_level(37, p), curves[2 * j], `experience ${g}`);
      assert.equal(core._lumi_level_from_experience(50653, p), curves[2 * j + 1], `level ${g}`);
      assert.equal(core._lumi_level_from_experience(1e300, p), 100);
      assert.equal(core._lumi_level_from_experience(-1e300, p), 1);
      assert.equal(core._lumi_level_from_experience(NaN, p), 1);
    } finally {
      core._free(p);
    }
  });
});
