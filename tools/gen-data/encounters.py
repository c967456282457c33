"""Turns the PokeAPI encounter tables into the interface's encounter data module.

Reads ../shared/data/pokeapi-encounters and writes ui/src/encounters/generated/encounters.json:
national number -> version key -> [{area, method, minLv, maxLv}]. The interface loads it on
demand as its own asset. The counts below are what the interface and its tests rely on; any
other snapshot fails here instead of shipping a different table.
"""

import json
import os
from collections import Counter

from common import check, fail, read_csv as rows

# Version ids 1-32 are generations 1 to 7 (colosseum and xd included); 44-46 the Japanese
# releases of generation 1.
KEPT_VERSIONS = set(range(1, 33)) | {44, 45, 46}

OWN_METHOD_LABELS = {"walk": "Walking", "surf": "Surfing", "only-one": "Static",
                     "dark-grass": "Dark grass", "grass-spots": "Grass spots",
                     "gift-egg": "Egg gift"}

EXPECTED_METHODS = [
    "Walking", "Super Rod", "Surfing", "Good Rod", "Old Rod", "Dark grass", "Grass spots", "Gift",
    "Overworld", "Sos Encounter", "Static", "Super Rod Spots", "Horde", "Cave Spots", "Rock Smash",
    "Bubbling Spots", "Surf Spots", "Overworld Flying Special", "Headbutt High", "Yellow Flowers",
    "Headbutt Low", "Headbutt Normal", "Sos From Bubbling Spot", "Overworld Water",
    "Overworld Flying", "Rough Terrain", "Snag", "Red Flowers", "Purple Flowers", "Island Scan",
    "Overworld Special", "Npc Trade", "Berry Piles", "Egg gift", "Roaming Grass", "Bridge Spots",
    "Snag Rematch", "Pokeflute", "Seaweed", "Devon Scope", "Roaming Water",
    "Colosseum Bonus Disc Jpn", "Pokespot", "Feebas Tile Fishing", "Squirt Bottle",
    "Pokemon Ranger", "Overworld Water Special", "Colosseum Bonus Disc Us", "Pokemon Channel Pal",
    "Wailmer Pail",
]

# Entries / distinct areas per version key.
EXPECTED_PER_VERSION = {
    "soulsilver": (2647, 162), "heartgold": (2645, 164), "platinum": (2458, 159),
    "diamond": (2455, 155), "pearl": (2454, 155), "black-2": (2205, 115), "white-2": (2197, 115),
    "firered": (1723, 137), "leafgreen": (1721, 137), "crystal": (1664, 126), "white": (1581, 87),
    "black": (1579, 87), "silver": (1541, 124), "gold": (1536, 124), "emerald": (1439, 117),
    "ruby": (1346, 103), "sapphire": (1346, 104), "x": (1288, 78), "y": (1287, 78),
    "ultra-sun": (1103, 122), "ultra-moon": (1101, 122), "yellow": (824, 74), "sun": (805, 98),
    "moon": (803, 97), "red": (788, 74), "blue": (788, 74), "red-japan": (779, 72),
    "green-japan": (779, 72), "lets-go-pikachu": (685, 59), "lets-go-eevee": (685, 59),
    "omega-ruby": (288, 115), "alpha-sapphire": (288, 115), "xd": (104, 40), "colosseum": (83, 29),
    "blue-japan": (6, 1),
}
EXPECTED_SPECIES = 705
EXPECTED_ENTRIES = 45021
EXPECTED_AREAS = 1010


def words(slug):
    return " ".join(w[:1].upper() + w[1:] for w in slug.split("-"))


def area_text(location, area):
    slug = location + "-" + (area if area else "area")
    if slug.endswith("-area"):
        slug = slug[: -len("-area")]
    return words(slug)


def method_text(identifier):
    return OWN_METHOD_LABELS.get(identifier) or words(identifier)


def build(folder):
    versions = {int(r["id"]): r["identifier"] for r in rows(folder, "versions.csv")}
    methods = {r["id"]: r["identifier"] for r in rows(folder, "encounter_methods.csv")}
    slot_method = {r["id"]: methods[r["encounter_method_id"]] for r in rows(folder, "encounter_slots.csv")}
    locations = {r["id"]: r["identifier"] for r in rows(folder, "locations.csv")}
    areas = {int(r["id"]): area_text(locations[r["location_id"]], r["identifier"])
             for r in rows(folder, "location_areas.csv")}

    kept = []
    for r in rows(folder, "encounters.csv"):
        version, pokemon = int(r["version_id"]), int(r["pokemon_id"])
        if version in KEPT_VERSIONS and pokemon < 10000:
            kept.append((int(r["location_area_id"]), version, int(r["id"]), pokemon,
                         slot_method[r["encounter_slot_id"]], int(r["min_level"]), int(r["max_level"])))
    kept.sort(key=lambda k: (k[0], k[1], k[2]))

    data = {}
    seen = set()
    for area_id, version, _, pokemon, method, lo, hi in kept:
        check(1 <= lo <= hi <= 100, "bad levels %d-%d for species %d" % (lo, hi, pokemon))
        entry = (areas[area_id], method_text(method), lo, hi)
        key = (pokemon, version) + entry
        if key in seen:
            continue
        seen.add(key)
        data.setdefault(pokemon, {}).setdefault(versions[version], []).append(entry)
    return data


def check_counts(data):
    numbers = sorted(data)
    check(len(numbers) == EXPECTED_SPECIES, "%d species, want %d" % (len(numbers), EXPECTED_SPECIES))
    check(numbers[0] >= 1 and numbers[-1] <= 806, "species outside 1..806")
    per_version = {}
    method_count = Counter()
    all_areas = set()
    for by_version in data.values():
        for key, entries in by_version.items():
            n, a = per_version.setdefault(key, [0, set()])
            per_version[key][0] = n + len(entries)
            for area, method, _, _ in entries:
                a.add(area)
                all_areas.add(area)
                method_count[method] += 1
    total = sum(n for n, _ in per_version.values())
    check(total == EXPECTED_ENTRIES, "%d entries, want %d" % (total, EXPECTED_ENTRIES))
    check(len(all_areas) == EXPECTED_AREAS, "%d areas, want %d" % (len(all_areas), EXPECTED_AREAS))
    check(set(per_version) == set(EXPECTED_PER_VERSION),
          "version keys differ: %s" % sorted(set(per_version) ^ set(EXPECTED_PER_VERSION)))
    for key, (n, a) in per_version.items():
        want = EXPECTED_PER_VERSION[key]
        check((n, len(a)) == want, "%s: %d entries / %d areas, want %d / %d" % ((key, n, len(a)) + want))
    # Most frequent first; equal counts may stand in either order.
    ranked = sorted(method_count, key=lambda m: -method_count[m])
    check(set(ranked) == set(EXPECTED_METHODS), "method texts differ: %s" % sorted(set(ranked) ^ set(EXPECTED_METHODS)))
    counts = [method_count[m] for m in EXPECTED_METHODS]
    check(counts == sorted(counts, reverse=True), "method texts not in the expected frequency order")


def emit(data):
    # One species per line, keys ascending: small diffs when the source changes.
    lines = []
    for n in sorted(data):
        versions = ",".join(
            json.dumps(key) + ":[" + ",".join(
                json.dumps({"area": a, "method": m, "minLv": lo, "maxLv": hi}, ensure_ascii=False,
                           separators=(",", ":"))
                for a, m, lo, hi in entries) + "]"
            for key, entries in data[n].items())
        lines.append('"%d":{%s}' % (n, versions))
    return "{\n" + ",\n".join(lines) + "\n}\n"


def generate(data_dir, out_path, write):
    folder = os.path.join(data_dir, "pokeapi-encounters")
    if not os.path.isdir(folder):
        fail("no encounter CSV folder at " + folder)
    data = build(folder)
    check_counts(data)
    write(out_path, emit(data))
