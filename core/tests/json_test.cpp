// The JSON wire format of a SaveSummary, byte for byte, on summaries built in code.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "lumivarrent/json.hpp"

namespace lumi {
namespace {

SaveMon boxMon() {
  SaveMon m;
  m.displayName = "Mr. \"Mime\"";
  m.nickname = "a\\b";
  m.speciesId = 122;
  m.nature = "Bold";
  m.heldItemId = 0;
  m.experience = 4294967295u;
  m.otName = "—";
  m.personality = 0x89ABCDEF;
  m.personalityLabel = "PID 0x89ABCDEF · Ability 9";
  m.abilitySlot = 2;
  m.isHiddenAbility = true;
  m.friendship = 255;
  m.isShiny = true;
  m.moves = {{33, "Move #33", 35}, {919, "Move #919", 0}};
  m.ivs = StatBlock{31, 0, 1, 2, 3, 30};
  m.slotId = 30;
  m.boxIndex = 0;
  return m;
}

TEST(SaveJson, EveryFieldInOrder) {
  SaveSummary s;
  s.fileName = "C:\\saves\\red.sav";
  s.fileSize = UINT64_MAX;
  s.generation = 4;
  s.status = "line\nnext\ttab\rcr \x01\x1f\x7f end";
  s.trainerId = 0;
  s.recognizedSections = -1;
  s.sourceSlot = 1;
  SaveStorage st;
  st.currentBoxIndex = 3;
  SaveBox box;
  box.index = 0;
  box.name = "Box 1";
  box.pokemon.push_back(boxMon());
  box.pokemon.push_back(std::nullopt);
  st.boxes.push_back(box);
  SaveBox empty;
  empty.index = 1;
  empty.wallpaperId = -2;
  st.boxes.push_back(empty);
  s.storage = st;
  SaveMon p;
  p.displayName = p.nickname = "";
  p.boxIndex = -1;
  p.evs = StatBlock{};
  p.battle = BattleFields{100, 3221225536u, 0, 1, 2, 3, 4, 5, 65535};
  s.party = {p};

  const std::string mon1 =
      R"({"displayName":"Mr. \"Mime\"","nickname":"a\\b","speciesId":122,"nature":"Bold",)"
      R"("heldItemId":0,"heldItemLabel":"None","experience":4294967295,"otName":"—",)"
      R"("personality":2309737967,"personalityLabel":"PID 0x89ABCDEF · Ability 9","abilitySlot":2,)"
      R"("isHiddenAbility":true,"friendship":255,"isEgg":false,"isBadEgg":false,"checksumValid":true,)"
      R"("isShiny":true,"spriteUrl":null,"moves":[{"id":33,"label":"Move #33","pp":35},)"
      R"({"id":919,"label":"Move #919","pp":0}],)"
      R"("ivs":{"hp":31,"attack":0,"defense":1,"speed":2,"spAttack":3,"spDefense":30},"evs":null,)"
      R"("slotId":30,"boxIndex":0})";
  const std::string party =
      R"({"displayName":"","nickname":"","speciesId":0,"nature":"","heldItemId":0,)"
      R"("heldItemLabel":"None","experience":0,"otName":"","personality":0,"personalityLabel":"",)"
      R"("abilitySlot":1,"isHiddenAbility":false,"friendship":0,"isEgg":false,"isBadEgg":false,)"
      R"("checksumValid":true,"isShiny":false,"spriteUrl":null,"moves":[],"ivs":null,)"
      R"("evs":{"hp":0,"attack":0,"defense":0,"speed":0,"spAttack":0,"spDefense":0},)"
      R"("slotId":0,"boxIndex":-1,"level":100,"status":3221225536,"currentHp":0,"maxHp":1,)"
      R"("attack":2,"defense":3,"speed":4,"spAttack":5,"spDefense":65535})";
  const std::string want =
      R"({"fileName":"C:\\saves\\red.sav","fileSize":18446744073709551615,"generation":4,)"
      R"("gameName":"Unknown","gameNameSource":"unknown","trainerName":"Unknown","trainerId":0,)"
      R"("validity":"invalid","status":"line\nnext\ttab\rcr \u0001\u001f)"
      "\x7f"
      R"( end","looksLikeGen3":false,"supportedSize":false,"recognizedSections":-1,)"
      R"("sourceSlot":1,"saveIndex":null,"imageLayout":"unsupported",)"
      R"("storage":{"currentBoxIndex":3,"boxes":[{"index":0,"name":"Box 1","wallpaperId":15,)"
      R"("pokemon":[)" + mon1 + R"(,null]},{"index":1,"name":"","wallpaperId":-2,"pokemon":[]}]},)"
      R"("party":[)" + party + "]}";
  EXPECT_EQ(toJson(s), want);
}

TEST(SaveJson, EmptySummaryHasNullsAndNoStorage) {
  SaveSummary s;
  s.saveIndex = 7;
  EXPECT_EQ(toJson(s),
            R"({"fileName":"","fileSize":0,"generation":0,"gameName":"Unknown","gameNameSource":"unknown",)"
            R"("trainerName":"Unknown","trainerId":null,"validity":"invalid","status":"",)"
            R"("looksLikeGen3":false,"supportedSize":false,"recognizedSections":0,"sourceSlot":null,)"
            R"("saveIndex":7,"imageLayout":"unsupported","storage":null,"party":[]})");
}

TEST(SaveJson, AppendedStringsKeepWhatIsThere) {
  struct Case { std::string before; std::string text; std::string want; };
  const Case cases[] = {
      {"", "", R"("")"},
      {"[1,", "plain", R"([1,"plain")"},
      {"x", std::string("nul\0byte", 8), R"(x"nul\u0000byte")"},
      {"", "\"\\\b\f", R"("\"\\\u0008\u000c")"},
      // Long enough to outgrow any first guess of the room it needs.
      {std::string(100, 'a'), std::string(300, '\x02'), std::string(100, 'a') + "\"" + [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\\u0002";
         return s;
       }() + "\""},
  };
  for (const Case& c : cases) {
    std::string out = c.before;
    appendJsonString(out, c.text);
    EXPECT_EQ(out, c.want);
  }
}

TEST(SaveJson, EscapesFoundAtEveryPlaceOfTextsOfEveryShortLength) {
  // Plain text goes through in words (two overlapping ones up to eight bytes, then eight at a
  // time with an overlapping last word): at every length up to 20, beside multi-byte UTF-8 text,
  // a plain text must come out whole and each escaped byte at each position must be caught.
  const std::string plain = "\xC3\xA9" "abcdefghijklmnopq";
  const std::pair<char, std::string> escapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"},
                                                  {'\x1f', "\\u001f"}, {'\x00', "\\u0000"}};
  for (size_t len = 0; len <= 20; ++len) {
    std::string out;
    appendJsonString(out, plain.substr(0, len));
    EXPECT_EQ(out, "\"" + plain.substr(0, len) + "\"") << "plain, length " << len;
    if (len == 0) continue;
    for (const auto& [raw, escaped] : escapes)
      for (size_t at = 0; at < len; ++at) {
        std::string text = plain.substr(0, len - 1), want = text;
        text.insert(at, 1, raw);
        want.insert(at, escaped);
        out.clear();
        appendJsonString(out, text);
        EXPECT_EQ(out, "\"" + want + "\"") << "byte " << int(raw) << " at " << at << " of " << len;
      }
  }
}

TEST(SaveJson, ManyCreaturesOutgrowTheFirstGuess) {
  // Names far longer than usual make the text larger than the room reserved per creature.
  SaveSummary s;
  SaveMon m;
  m.displayName = std::string(2000, 'n');
  s.party.assign(6, m);
  const std::string json = toJson(s);
  size_t count = 0;
  for (size_t at = json.find(std::string(2000, 'n')); at != std::string::npos;
       at = json.find(std::string(2000, 'n'), at + 2000))
    ++count;
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(json.substr(json.size() - 16), R"("boxIndex":-1}]})");
}

TEST(SaveJson, NumbersAtEveryWidth) {
  // Small numbers take short roads of their own; each width, and each side of each road.
  for (const int v : {0, 9, 10, 99, 100, 999, 1000, 1009, 9999, 10000, 65535, 2147483647, -1, -100, -10000}) {
    SaveSummary s;
    s.recognizedSections = v;
    const std::string json = toJson(s);
    EXPECT_NE(json.find(",\"recognizedSections\":" + std::to_string(v) + ","), std::string::npos) << v;
  }
  // Unsigned ones are written four digits at a time up to 32 bits.
  const std::initializer_list<uint64_t> unsignedCases = {
      100, 10000, 10001, 99999, 100000, 1000000, 10000009, 99999999, 100000000, 100000001, 999999999,
      1000000000, 4000000009, 4294967295, 4294967296, 10000000000000000000ull, UINT64_MAX};
  for (const uint64_t v : unsignedCases) {
    SaveSummary s;
    s.fileSize = v;
    EXPECT_NE(toJson(s).find(",\"fileSize\":" + std::to_string(v) + ","), std::string::npos) << v;
  }
}

TEST(SaveJson, WritingIntoALongerTextReplacesIt) {
  SaveSummary big, small;
  big.party.assign(20, boxMon());
  std::string out = toJson(big);
  toJson(small, out);
  EXPECT_EQ(out, toJson(small));
  toJson(big, out);
  EXPECT_EQ(out, toJson(big));
}

TEST(SaveJson, LongestCreatureFitsItsRoom) {
  // Every number at its widest and every optional part present: a creature's fields are
  // written into room reserved for them once, and a text of 1,500 bytes besides its names
  // stays inside it. Many such creatures, so a short reserve would write past the string.
  SaveMon m;
  m.speciesId = m.heldItemId = m.abilitySlot = m.friendship = m.slotId = m.boxIndex = INT32_MIN;
  m.experience = m.personality = UINT32_MAX;
  m.isHiddenAbility = m.isEgg = m.isBadEgg = m.checksumValid = m.isShiny = false;
  for (int i = 0; i < 4; ++i) m.moves.push_back(MoveSlot{INT32_MIN, "", INT32_MIN});
  const StatBlock wide{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  m.ivs = m.evs = wide;
  BattleFields b;
  b.level = b.currentHp = b.maxHp = b.attack = b.defense = b.speed = b.spAttack = b.spDefense = INT32_MIN;
  b.status = UINT32_MAX;
  m.battle = b;
  SaveSummary s;
  const std::string none = toJson(s);  // ends in "party":[]}
  s.party.assign(1, m);
  const std::string withOne = toJson(s);
  const std::string one = withOne.substr(none.size() - 2, withOne.size() - none.size());
  EXPECT_LT(one.size(), 1500u);
  EXPECT_EQ(one.substr(one.size() - 24), R"("spDefense":-2147483648})");
  s.party.assign(200, m);
  std::string want = none.substr(0, none.size() - 2) + one;
  for (int i = 1; i < 200; ++i) want += "," + one;
  EXPECT_EQ(toJson(s), want + "]}");
}

}  // namespace
}  // namespace lumi
