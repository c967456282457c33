#!/usr/bin/env python3
"""Turns the PokeAPI CSV snapshot into the core's compiled-in reference tables.

Reads ../shared/data/pokeapi-csv (or the folder named by LUMIVARRENT_DATA) and writes
core/src/data/generated/*.{hpp,cpp}, and the interface's encounter module from
pokeapi-encounters (encounters.py). Same input, same bytes: every table is emitted in key
order and nothing depends on time or hash order. Standard library only.

Every fact the rest of the core relies on is checked here, so a changed snapshot fails loudly
instead of shipping a silently different table.
"""

import os
import unicodedata
from collections import Counter, defaultdict

import encounters
from common import check, fail, read_csv

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.environ.get("LUMIVARRENT_DATA", os.path.join(ROOT, "..", "shared", "data"))
CSV_DIR = os.path.join(DATA, "pokeapi-csv")
OUT = os.path.join(ROOT, "core", "src", "data", "generated")
ENCOUNTERS_OUT = os.path.join(ROOT, "ui", "src", "encounters", "generated", "encounters.json")

ENGLISH = "9"
SPECIES_COUNT = 1025
MOVE_COUNT = 919

# The series' type order; PokeAPI numbers its types differently.
TYPE_ORDER = ["Normal", "Fire", "Water", "Electric", "Grass", "Ice", "Fighting", "Poison",
              "Ground", "Flying", "Psychic", "Bug", "Rock", "Ghost", "Dragon", "Dark", "Steel",
              "Fairy"]

# Experience groups in the core's order, with PokeAPI's identifiers.
GROWTH_GROUPS = [("fast", "fast"), ("medium-fast", "medium"), ("medium-slow", "medium-slow"),
                 ("slow", "slow"), ("erratic", "slow-then-very-fast"),
                 ("fluctuating", "fast-then-very-slow")]

# The classic held-item labels the interface shows; where PokeAPI has the same item under
# today's spelling, this spelling wins.
CLASSIC_ITEM_LABELS = [
    "Master Ball", "Ultra Ball", "Great Ball", "Poké Ball", "Safari Ball", "Net Ball", "Dive Ball",
    "Nest Ball", "Repeat Ball", "Timer Ball", "Luxury Ball", "Premier Ball", "Potion", "Antidote",
    "Burn Heal", "Ice Heal", "Awakening", "Parlyz Heal", "Full Restore", "Max Potion",
    "Hyper Potion", "Super Potion", "Full Heal", "Revive", "Max Revive", "Fresh Water", "Soda Pop",
    "Lemonade", "Moomoo Milk", "Energy Powder", "Energy Root", "Heal Powder", "Revival Herb",
    "Ether", "Max Ether", "Elixir", "Max Elixir", "Lava Cookie", "Blue Flute", "Yellow Flute",
    "Red Flute", "Black Flute", "White Flute", "Berry Juice", "Sacred Ash", "Shoal Salt",
    "Shoal Shell", "Red Shard", "Blue Shard", "Yellow Shard", "Green Shard",
    "HP Up", "Protein", "Iron", "Carbos", "Calcium", "Rare Candy", "PP Up", "Zinc", "PP Max",
    "Super Repel", "Max Repel", "Escape Rope", "Repel", "Sun Stone", "Moon Stone", "Fire Stone",
    "Thunder Stone", "Water Stone", "Leaf Stone",
    "TinyMushroom", "Big Mushroom", "Pearl", "Big Pearl", "Stardust", "Star Piece", "Nugget",
    "Heart Scale", "Honey", "Growth Mulch", "Damp Mulch", "Stable Mulch", "Gooey Mulch",
    "Mental Herb", "Choice Band", "King's Rock", "SilverPowder", "Amulet Coin", "Cleanse Tag",
    "Soul Dew", "DeepSeaTooth", "DeepSeaScale", "Smoke Ball", "Everstone", "Focus Band",
    "Lucky Egg", "Scope Lens", "Metal Coat", "Leftovers", "Dragon Scale", "Light Ball",
    "Soft Sand", "Hard Stone", "Miracle Seed", "BlackGlasses", "Black Belt", "Magnet",
    "Mystic Water", "Sharp Beak", "Poison Barb", "NeverMeltIce", "Spell Tag", "TwistedSpoon",
    "Charcoal", "Dragon Fang", "Silk Scarf", "Up-Grade", "Shell Bell", "Sea Incense",
    "Lax Incense", "Lucky Punch", "Metal Powder", "Thick Club", "Stick", "Red Scarf",
    "Blue Scarf", "Pink Scarf", "Green Scarf", "Yellow Scarf", "Mach Bike", "Coin Case",
    "Itemfinder", "Old Rod", "Good Rod", "Super Rod", "S.S. Ticket", "Contest Pass",
    "Wailmer Pail", "Devon Goods", "Soot Sack", "Basement Key", "Acro Bike", "Pokéblock Case",
    "Letter", "Eon Ticket", "Red Orb", "Blue Orb", "Scanner", "Go-Goggles", "Meteorite",
    "Rm. 1 Key", "Rm. 2 Key", "Rm. 4 Key", "Rm. 6 Key", "Storage Key", "Root Fossil",
    "Claw Fossil", "Devon Scope",
] + ["TM%02d" % n for n in range(1, 51)] + ["HM%02d" % n for n in range(1, 9)] + [
    "Cheri Berry", "Chesto Berry", "Pecha Berry", "Rawst Berry", "Aspear Berry", "Leppa Berry",
    "Oran Berry", "Persim Berry", "Lum Berry", "Sitrus Berry", "Figy Berry", "Wiki Berry",
    "Mago Berry", "Aguav Berry", "Iapapa Berry", "Razz Berry", "Bluk Berry", "Nanab Berry",
    "Wepear Berry", "Pinap Berry", "Pomeg Berry", "Kelpsy Berry", "Qualot Berry", "Hondew Berry",
    "Grepa Berry", "Tamato Berry", "Cornn Berry", "Magost Berry", "Rabuta Berry", "Nomel Berry",
    "Spelon Berry", "Pamtre Berry", "Watmel Berry", "Durin Berry", "Belue Berry", "Liechi Berry",
    "Ganlon Berry", "Salac Berry", "Petaya Berry", "Apicot Berry", "Lansat Berry", "Starf Berry",
    "Enigma Berry",
]

# Old labels whose item PokeAPI knows by a later name.
ITEM_ALIASES = {"parlyzheal": "paralyzeheal", "itemfinder": "dowsingmachine", "stick": "leek"}

# Generation-3 numbers PokeAPI files wrongly (public generation-3 item constants).
GEN3_ITEM_FIXES = {261: "dowsing-machine", 271: "basement-key"}

# Generation-2 held items in those games' numbering and spelling (key items, mail, TMs and
# empty numbers are left out on purpose).
GEN2_ITEMS = {
    1: "Master Ball", 2: "Ultra Ball", 3: "Brightpowder", 4: "Great Ball", 5: "Poké Ball",
    8: "Moon Stone", 9: "Antidote", 10: "Burn Heal", 11: "Ice Heal", 12: "Awakening",
    13: "Parlyz Heal", 14: "Full Restore", 15: "Max Potion", 16: "Hyper Potion",
    17: "Super Potion", 18: "Potion", 22: "Fire Stone", 23: "Thunderstone", 24: "Water Stone",
    26: "HP Up", 27: "Protein", 28: "Iron", 29: "Carbos", 30: "Lucky Punch", 31: "Calcium",
    32: "Rare Candy", 34: "Leaf Stone", 35: "Metal Powder", 36: "Nugget", 38: "Full Heal",
    39: "Revive", 40: "Max Revive", 62: "PP Up", 73: "Quick Claw", 74: "Psn Cure Berry",
    76: "Soft Sand", 77: "Sharp Beak", 78: "Przn Cure Berry", 79: "Burnt Berry", 80: "Ice Berry",
    81: "Poison Barb", 82: "King's Rock", 83: "Bitter Berry", 84: "Mint Berry",
    88: "Silverpowder", 91: "Amulet Coin", 94: "Cleanse Tag", 95: "Mystic Water",
    96: "Twistedspoon", 98: "Black Belt", 102: "Blackglasses", 103: "Slowpoke Tail",
    104: "Pink Bow", 105: "Stick", 106: "Smoke Ball", 107: "Nevermeltice", 108: "Magnet",
    109: "Miracle Berry", 110: "Pearl", 111: "Big Pearl", 112: "Everstone", 113: "Spell Tag",
    117: "Miracle Seed", 118: "Thick Club", 119: "Focus Band", 125: "Hard Stone",
    126: "Lucky Egg", 138: "Charcoal", 139: "Berry Juice", 140: "Scope Lens", 143: "Metal Coat",
    144: "Dragon Fang", 146: "Leftovers", 150: "Mystery Berry", 151: "Dragon Scale",
    156: "Sacred Ash", 157: "Heavy Ball", 158: "Flower Mail", 159: "Level Ball", 160: "Lure Ball",
    161: "Fast Ball", 163: "Light Ball", 164: "Friend Ball", 165: "Moon Ball", 166: "Love Ball",
    169: "Sun Stone", 170: "Polkadot Bow", 172: "Up-Grade", 173: "Berry", 174: "Gold Berry",
}

GEN3_VERSIONS = ("7", "8", "9", "10", "11")  # ruby, sapphire, emerald, firered, leafgreen
GEN9_VERSIONS = ("40", "41")  # scarlet, violet


def rows(name):
    return read_csv(CSV_DIR, name)


def ascii_apostrophe(text):
    return text.replace("\u2019", "'")


def english(file_name, key):
    out = {}
    for r in rows(file_name):
        if r["local_language_id"] == ENGLISH:
            out[int(r[key])] = ascii_apostrophe(r["name"])
    return out


def fold(text):
    """Case, spacing, punctuation and accents do not tell two item labels apart."""
    decomposed = unicodedata.normalize("NFKD", text)
    return "".join(c for c in decomposed.lower() if c.isalnum() and not unicodedata.combining(c))


# ---------------------------------------------------------------- growth curves (cross-check)

def experience(n, group):
    if group == "fast":
        return (4 * n ** 3) // 5
    if group == "medium-slow":
        return (6 * n ** 3 - 75 * n ** 2 + 500 * n - 700) // 5
    if group == "slow":
        return (5 * n ** 3) // 4
    if group == "erratic":
        if n <= 50:
            return n ** 3 * (100 - n) // 50
        if n <= 68:
            return n ** 3 * (150 - n) // 100
        if n <= 98:
            return n ** 3 * ((1911 - 10 * n) // 3) // 500
        return n ** 3 * (160 - n) // 100
    if group == "fluctuating":
        if n <= 15:
            return n ** 3 * ((n + 1) // 3 + 24) // 50
        if n <= 36:
            return n ** 3 * (n + 14) // 50
        return n ** 3 * (n // 2 + 32) // 50
    return n ** 3


def check_growth_curves():
    ids = {r["identifier"]: int(r["id"]) for r in rows("growth_rates.csv")}
    by_id = {ids[api]: ours for ours, api in GROWTH_GROUPS}
    seen = 0
    for r in rows("experience.csv"):
        level = int(r["level"])
        if level < 2:
            continue  # PokeAPI stores 0 at level 1; the curves' own values are kept there
        group = by_id[int(r["growth_rate_id"])]
        check(experience(level, group) == int(r["experience"]),
              "curve %s disagrees at level %d" % (group, level))
        seen += 1
    check(seen == 6 * 99, "experience.csv does not cover levels 2-100 of six groups")
    check(experience(1, "medium-slow") == -54, "medium-slow level 1 must be -54")


# ---------------------------------------------------------------- species

def build_types():
    names = english("type_names.csv", "type_id")
    api_id = {}
    for tid, name in names.items():
        if 1 <= tid <= 18:
            api_id[tid] = name
    check(sorted(api_id.values()) == sorted(TYPE_ORDER), "type names changed")
    return api_id


def build_species(type_by_api):
    species = {int(r["id"]): r for r in rows("pokemon_species.csv")}
    check(sorted(species) == list(range(1, SPECIES_COUNT + 1)), "species ids are not 1-1025")
    names = {}
    for r in rows("pokemon_species_names.csv"):
        if r["local_language_id"] == ENGLISH:
            names[int(r["pokemon_species_id"])] = ascii_apostrophe(r["name"])
    check(sorted(names) == list(range(1, SPECIES_COUNT + 1)), "species names incomplete")

    pokemon = {int(r["id"]): r for r in rows("pokemon.csv")}
    for n in range(1, SPECIES_COUNT + 1):
        check(int(pokemon[n]["species_id"]) == n and pokemon[n]["is_default"] == "1",
              "pokemon %d is not the default form of its species" % n)

    current = defaultdict(list)
    for r in rows("pokemon_types.csv"):
        current[int(r["pokemon_id"])].append((int(r["slot"]), type_by_api[int(r["type_id"])]))
    past = defaultdict(lambda: defaultdict(list))
    for r in rows("pokemon_types_past.csv"):
        past[int(r["pokemon_id"])][int(r["generation_id"])].append(
            (int(r["slot"]), type_by_api[int(r["type_id"])]))

    ability_names = english("ability_names.csv", "ability_id")
    abilities = defaultdict(list)
    hidden = {}
    for r in rows("pokemon_abilities.csv"):
        if r["is_hidden"] == "0":
            abilities[int(r["pokemon_id"])].append((int(r["slot"]), ability_names[int(r["ability_id"])]))
        else:
            hidden[int(r["pokemon_id"])] = ability_names[int(r["ability_id"])]

    growth_ids = {int(r["id"]): r["identifier"] for r in rows("growth_rates.csv")}
    growth_name = {api: ours for ours, api in GROWTH_GROUPS}
    growth_index = {ours: i for i, (ours, _) in enumerate(GROWTH_GROUPS)}

    out = []
    for n in range(1, SPECIES_COUNT + 1):
        types = [t for _, t in sorted(current[n])]
        # Species 1-649 keep their types from before the Fairy type: a past row stands for
        # "these types up to and including that generation".
        if n <= 649:
            later = sorted(g for g in past[n] if g >= 5)
            if later:
                types = [t for _, t in sorted(past[n][later[0]])]
        abil = [a for _, a in sorted(abilities[n])]
        check(1 <= len(types) <= 2, "species %d has %d types" % (n, len(types)))
        check(1 <= len(abil) <= 2, "species %d has %d abilities" % (n, len(abil)))
        rate = int(species[n]["gender_rate"])
        check(-1 <= rate <= 8, "species %d gender rate %d" % (n, rate))
        group = growth_name[growth_ids[int(species[n]["growth_rate_id"])]]
        out.append({"n": n, "name": names[n], "types": types, "abilities": abil,
                    "hidden": hidden.get(n, ""), "genderRate": rate, "growth": growth_index[group]})

    fairy = [s["n"] for s in out if "Fairy" in s["types"]]
    check(len(fairy) == 42 and min(fairy) > 649, "expected 42 Fairy species, all above 649")
    by_n = {s["n"]: s for s in out}
    check(by_n[81]["types"] == ["Electric", "Steel"], "Magnemite types")
    check(by_n[35]["types"] == ["Normal"], "Clefairy types")
    check(by_n[183]["abilities"] == ["Thick Fat", "Huge Power"], "Marill abilities")
    check(by_n[249]["hidden"] == "Multiscale" and by_n[151]["hidden"] == "", "hidden abilities")
    check(by_n[83]["name"] == "Farfetch'd", "apostrophe in species names")
    return out


# ---------------------------------------------------------------- moves, natures

def build_moves():
    names = english("move_names.csv", "move_id")
    check(all(n in names for n in range(1, MOVE_COUNT + 1)), "move names 1-919 incomplete")
    moves = [names[n] for n in range(1, MOVE_COUNT + 1)]
    check(moves[0] == "Pound" and moves[918] == "Malignant Chain", "move table edges")
    check(moves[621] == moves[622] == "Breakneck Blitz", "paired Z-move numbers")
    return moves


def build_natures():
    names = english("nature_names.csv", "nature_id")
    by_index = sorted((int(r["game_index"]), names[int(r["id"])]) for r in rows("natures.csv"))
    check([i for i, _ in by_index] == list(range(25)), "nature game indices are not 0-24")
    out = [name for _, name in by_index]
    check(out[0] == "Hardy" and out[24] == "Quirky", "nature order")
    return out


# ---------------------------------------------------------------- items

def item_labels():
    """Item id -> label: the classic spelling when the item is one of those, else PokeAPI's."""
    identifiers = {int(r["id"]): r["identifier"] for r in rows("items.csv")}
    names = english("item_names.csv", "item_id")
    classic = {}
    for label in CLASSIC_ITEM_LABELS:
        key = fold(label)
        classic[ITEM_ALIASES.get(key, key)] = label
    check(len(CLASSIC_ITEM_LABELS) == 259 and len(classic) == 259, "classic item labels")

    matched = set()
    labels = {}
    for item_id, name in names.items():
        label = classic.get(fold(name))
        if label is not None:
            matched.add(label)
            labels[item_id] = label
        else:
            labels[item_id] = name
    unmatched = sorted(set(CLASSIC_ITEM_LABELS) - matched)
    check(not unmatched, "classic labels without an item: %s" % unmatched)
    by_identifier = {ident: item_id for item_id, ident in identifiers.items()}
    classic_ids = {i for i, name in names.items() if fold(name) in classic}
    return labels, by_identifier, classic_ids


def build_items():
    labels, by_identifier, classic_ids = item_labels()
    per_gen = defaultdict(lambda: defaultdict(list))
    for r in rows("item_game_indices.csv"):
        per_gen[int(r["generation_id"])][int(r["game_index"])].append(int(r["item_id"]))

    gen3 = {}
    for number, ids in per_gen[3].items():
        check(len(set(ids)) == 1 or number in GEN3_ITEM_FIXES, "gen-3 item %d is ambiguous" % number)
        gen3[number] = ids[0]
    for number, ident in GEN3_ITEM_FIXES.items():
        gen3[number] = by_identifier[ident]
    check(len(gen3) == 309 and max(gen3) == 376, "gen-3 items: %d numbers" % len(gen3))
    check(sum(1 for i in gen3.values() if i in classic_ids) == 254, "gen-3 classic spellings")

    # Generations 4-9 share one numbering; where PokeAPI disagrees, the item most generations
    # list wins (then the lower item id, for a stable answer).
    votes = defaultdict(Counter)
    for gen in range(4, 10):
        for number, ids in per_gen[gen].items():
            for item_id in set(ids):
                votes[number][item_id] += 1
    modern = {}
    for number, counter in votes.items():
        modern[number] = min(counter.items(), key=lambda kv: (-kv[1], kv[0]))[0]
    check(len(modern) == 2124 and max(modern) == 2481, "modern items: %d numbers" % len(modern))
    check(sum(1 for i in modern.values() if i in classic_ids) == 264, "modern classic spellings")
    check(labels[modern[2]] == "Ultra Ball" and fold(labels[modern[227]]) == "deepseascale",
          "majority vote at 2 and 227")

    gen3_names = {n: labels[i] for n, i in gen3.items()}
    modern_names = {n: labels[i] for n, i in modern.items()}
    for n, want in [(13, "Potion"), (83, "Super Repel"), (93, "Sun Stone"), (103, "TinyMushroom"),
                    (133, "Cheri Berry"), (175, "Enigma Berry"), (200, "Leftovers"),
                    (206, "BlackGlasses"), (261, "Itemfinder"), (271, "Basement Key"),
                    (289, "TM01"), (346, "HM08"), (376, "Old Sea Map")]:
        check(gen3_names.get(n) == want, "gen-3 item %d is %r" % (n, gen3_names.get(n)))
    for n, want in [(13, "Dusk Ball"), (17, "Potion"), (149, "Cheri Berry"), (234, "Leftovers"),
                    (240, "BlackGlasses"), (328, "TM01"), (427, "HM08")]:
        check(modern_names.get(n) == want, "modern item %d is %r" % (n, modern_names.get(n)))
    return gen3_names, modern_names


# ---------------------------------------------------------------- species index tables

def build_gen3_index():
    pokemon = {int(r["id"]): int(r["species_id"]) for r in rows("pokemon.csv")}
    per_version = defaultdict(dict)
    for r in rows("pokemon_game_indices.csv"):
        if r["version_id"] in GEN3_VERSIONS:
            per_version[r["version_id"]][int(r["game_index"])] = pokemon[int(r["pokemon_id"])]
    table = per_version[GEN3_VERSIONS[0]]
    for v in GEN3_VERSIONS[1:]:
        check(per_version[v] == table, "generation-3 versions disagree")
    for i in range(1, 252):
        check(table.get(i) == i, "gen-3 index %d is not national %d" % (i, i))
    high = {i: table[i] for i in table if i > 251}
    check(sorted(high) == list(range(277, 412)), "gen-3 keys are not 277-411")
    check(sorted(high.values()) == list(range(252, 387)), "gen-3 values are not 252-386")
    return high


def build_gen9_index():
    pokemon = {int(r["id"]): int(r["species_id"]) for r in rows("pokemon.csv")}
    table = {}
    for r in rows("pokemon_game_indices.csv"):
        if r["version_id"] in GEN9_VERSIONS:
            number, species = int(r["game_index"]), pokemon[int(r["pokemon_id"])]
            check(table.setdefault(number, species) == species, "gen-9 index %d ambiguous" % number)
    high = {i: table[i] for i in table if i > 916}
    check(sorted(high) == list(range(917, 1026)), "gen-9 internal numbers are not 917-1025")
    check(sorted(high.values()) == list(range(917, 1026)), "gen-9 values are not 917-1025")
    for i, want in [(917, 982), (918, 917), (1008, 983), (1010, 979), (1024, 1012), (1025, 1013)]:
        check(high[i] == want, "gen-9 index %d" % i)
    for i, species in table.items():
        check(i > 916 or i == species, "gen-9 index %d below 917 is renumbered" % i)
    return high


# ---------------------------------------------------------------- type chart

def build_type_chart(type_by_api):
    factor = {}
    for r in rows("type_efficacy.csv"):
        factor[(type_by_api[int(r["damage_type_id"])], type_by_api[int(r["target_type_id"])])] = \
            int(r["damage_factor"])
    check(len(factor) == 18 * 18, "type chart is not 18 x 18")
    check(set(factor.values()) <= {0, 50, 100, 200}, "type chart factors")
    return factor


# ---------------------------------------------------------------- emitting

def lit(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


HEADER = ("// Generated by tools/gen-data/gen_data.py from the PokeAPI CSV snapshot; do not edit.\n"
          "// Data: PokeAPI (BSD 3-clause licence), Copyright (c) 2013-2023 Paul Hallett and PokeAPI\n"
          "// contributors. Pokemon and Pokemon character names are trademarks of Nintendo.\n")


def dense(values, size):
    """Index -> text list of length size, "" where the key is absent."""
    out = [""] * size
    for k, v in values.items():
        out[k] = v
    return out


def emit_view_array(lines, name, values):
    lines.append("const std::array<std::string_view, %d> %s = {{" % (len(values), name))
    for v in values:
        lines.append("    %s," % lit(v))
    lines.append("}};")


def write(name, text):
    write_path(os.path.join(OUT, name), text)


def write_path(path, text):
    data = text.encode("utf-8")
    old = None
    if os.path.exists(path):
        with open(path, "rb") as f:
            old = f.read()
    if old != data:
        with open(path, "wb") as f:
            f.write(data)
        print("gen-data: wrote " + os.path.relpath(path, ROOT))


def main():
    if not os.path.isdir(CSV_DIR):
        fail("no CSV folder at %s (set LUMIVARRENT_DATA)" % CSV_DIR)
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(os.path.dirname(ENCOUNTERS_OUT), exist_ok=True)
    check_growth_curves()
    type_by_api = build_types()
    species = build_species(type_by_api)
    moves = build_moves()
    natures = build_natures()
    gen3_items, modern_items = build_items()
    gen3_index = build_gen3_index()
    gen9_index = build_gen9_index()
    factor = build_type_chart(type_by_api)

    enum_names = ["k" + "".join(p.capitalize() for p in g.split("-")) for g, _ in GROWTH_GROUPS]
    gen3_item_max, modern_item_max, gen2_item_max = max(gen3_items), max(modern_items), max(GEN2_ITEMS)

    h = [HEADER, "#pragma once\n", "#include <array>", "#include <cstdint>",
         "#include <string_view>\n", "namespace lumi::data {\n",
         "inline constexpr int kSpeciesRows = %d;" % SPECIES_COUNT,
         "inline constexpr int kMoveCount = %d;" % MOVE_COUNT,
         "inline constexpr int kGen3ItemMax = %d;" % gen3_item_max,
         "inline constexpr int kModernItemMax = %d;" % modern_item_max,
         "inline constexpr int kGen2ItemMax = %d;" % gen2_item_max,
         "inline constexpr int kGen3IndexFirst = %d;" % min(gen3_index),
         "inline constexpr int kGen3IndexLast = %d;" % max(gen3_index),
         "inline constexpr int kGen9IndexFirst = %d;" % min(gen9_index),
         "inline constexpr int kGen9IndexLast = %d;" % max(gen9_index),
         "inline constexpr int kTypeCount = %d;" % len(TYPE_ORDER),
         "inline constexpr int kGrowthGroupCount = %d;\n" % len(GROWTH_GROUPS),
         "// Indexes into kGrowthGroupNames.",
         "enum GrowthGroup : uint8_t { %s };\n" % ", ".join(enum_names),
         "struct SpeciesRow {",
         "  std::array<std::string_view, 2> types;      // primary first",
         "  std::array<std::string_view, 2> abilities;  // regular abilities only",
         "  std::string_view hiddenAbility;             // \"\" when the species has none",
         "  uint8_t typeCount;",
         "  uint8_t abilityCount;",
         "  int8_t genderRate;  // eighths female, -1 genderless",
         "  uint8_t growth;     // GrowthGroup",
         "};\n",
         "// One list per defending type; offsets into kTypeChartLists.",
         "struct TypeChartSpan {",
         "  uint16_t offset;",
         "  uint16_t count;",
         "};",
         "struct TypeChartEntry {",
         "  TypeChartSpan weakTo, resistsFrom, immuneTo;",
         "};\n",
         "extern const std::array<std::string_view, kGrowthGroupCount> kGrowthGroupNames;",
         "extern const std::array<std::string_view, kSpeciesRows + 1> kSpeciesNames;  // [0] = \"\"",
         "extern const std::array<SpeciesRow, kSpeciesRows + 1> kSpecies;  // [0] unused",
         "extern const std::array<std::string_view, kMoveCount + 1> kMoveNames;  // [0] = \"\"",
         "// Item number -> label; \"\" where the games name no item.",
         "extern const std::array<std::string_view, kGen3ItemMax + 1> kGen3ItemNames;",
         "extern const std::array<std::string_view, kModernItemMax + 1> kModernItemNames;",
         "extern const std::array<std::string_view, kGen2ItemMax + 1> kGen2ItemNames;",
         "extern const std::array<std::string_view, 25> kNatureNames;",
         "extern const std::array<uint16_t, kGen3IndexLast - kGen3IndexFirst + 1> kGen3IndexToNational;",
         "extern const std::array<uint16_t, kGen9IndexLast - kGen9IndexFirst + 1> kGen9IndexToNational;",
         "extern const std::array<std::string_view, kTypeCount> kTypeNames;",
         "// Damage factor in percent (0, 50, 100, 200), [attacking][defending] in kTypeNames order.",
         "extern const std::array<std::array<uint8_t, kTypeCount>, kTypeCount> kTypeFactor;",
         "extern const std::array<TypeChartEntry, kTypeCount> kTypeChart;",
         "", "}  // namespace lumi::data", ""]
    # the list table is sized by its content, so it gets its own declaration below
    chart_lists = []
    chart_rows = []
    for defending in TYPE_ORDER:
        spans = []
        for wanted in (200, 50, 0):
            start = len(chart_lists)
            chart_lists += [a for a in TYPE_ORDER if factor[(a, defending)] == wanted]
            spans.append((start, len(chart_lists) - start))
        chart_rows.append(spans)
    h.insert(-3, "extern const std::array<std::string_view, %d> kTypeChartLists;" % len(chart_lists))
    write("tables.hpp", "\n".join(h))

    pre = [HEADER, '#include "data/generated/tables.hpp"\n', "namespace lumi::data {\n"]
    post = ["\n}  // namespace lumi::data", ""]

    s = list(pre)
    s.append("const std::array<std::string_view, kGrowthGroupCount> kGrowthGroupNames = {{%s}};\n"
             % ", ".join(lit(g) for g, _ in GROWTH_GROUPS))
    emit_view_array(s, "kSpeciesNames", [""] + [r["name"] for r in species])
    s.append("")
    s.append("const std::array<SpeciesRow, kSpeciesRows + 1> kSpecies = {{")
    s.append("    {{{\"\", \"\"}}, {{\"\", \"\"}}, \"\", 0, 0, 4, kMediumFast},  // no species 0")
    for r in species:
        t = r["types"] + [""] * (2 - len(r["types"]))
        a = r["abilities"] + [""] * (2 - len(r["abilities"]))
        s.append("    {{{%s, %s}}, {{%s, %s}}, %s, %d, %d, %d, %s},  // %d" % (
            lit(t[0]), lit(t[1]), lit(a[0]), lit(a[1]), lit(r["hidden"]), len(r["types"]), len(r["abilities"]),
            r["genderRate"], enum_names[r["growth"]], r["n"]))
    s.append("}};")
    write("species_table.cpp", "\n".join(s + post))

    m = list(pre)
    emit_view_array(m, "kMoveNames", [""] + moves)
    m.append("")
    emit_view_array(m, "kNatureNames", natures)
    write("move_nature_table.cpp", "\n".join(m + post))

    it = list(pre)
    emit_view_array(it, "kGen3ItemNames", dense(gen3_items, gen3_item_max + 1))
    it.append("")
    emit_view_array(it, "kModernItemNames", dense(modern_items, modern_item_max + 1))
    it.append("")
    emit_view_array(it, "kGen2ItemNames", dense(GEN2_ITEMS, gen2_item_max + 1))
    write("item_tables.cpp", "\n".join(it + post))

    ix = list(pre)
    for name, table in (("kGen3IndexToNational", gen3_index), ("kGen9IndexToNational", gen9_index)):
        first, last = min(table), max(table)
        ix.append("const std::array<uint16_t, %d> %s = {{" % (last - first + 1, name))
        keys = list(range(first, last + 1))
        for i in range(0, len(keys), 10):
            ix.append("    " + " ".join("%d," % table[k] for k in keys[i:i + 10]))
        ix.append("}};\n")
    write("species_index_tables.cpp", "\n".join(ix + post))

    ty = list(pre)
    ty.append("const std::array<std::string_view, kTypeCount> kTypeNames = {{%s}};\n"
              % ", ".join(lit(t) for t in TYPE_ORDER))
    ty.append("const std::array<std::array<uint8_t, kTypeCount>, kTypeCount> kTypeFactor = {{")
    for a in TYPE_ORDER:
        ty.append("    {{%s}},  // %s" % (", ".join(str(factor[(a, d)]) for d in TYPE_ORDER), a))
    ty.append("}};\n")
    ty.append("const std::array<std::string_view, %d> kTypeChartLists = {{" % len(chart_lists))
    for i in range(0, len(chart_lists), 8):
        ty.append("    " + " ".join("%s," % lit(x) for x in chart_lists[i:i + 8]))
    ty.append("}};\n")
    ty.append("const std::array<TypeChartEntry, kTypeCount> kTypeChart = {{")
    for d, spans in zip(TYPE_ORDER, chart_rows):
        ty.append("    {{%d, %d}, {%d, %d}, {%d, %d}},  // %s" % (
            spans[0][0], spans[0][1], spans[1][0], spans[1][1], spans[2][0], spans[2][1], d))
    ty.append("}};")
    write("type_chart.cpp", "\n".join(ty + post))
    encounters.generate(DATA, ENCOUNTERS_OUT, write_path)


if __name__ == "__main__":
    main()
