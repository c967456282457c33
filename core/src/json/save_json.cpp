#include <cstdio>

#include "lumivarrent/json.hpp"

namespace lumi {
namespace {

struct Writer {
  std::string& out;
  bool first = true;

  void key(const char* k) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  }
  void str(const char* k, std::string_view v) { key(k); appendJsonString(out, v); }
  void num(const char* k, long long v) { key(k); out += std::to_string(v); }
  void unum(const char* k, unsigned long long v) { key(k); out += std::to_string(v); }
  void boolean(const char* k, bool v) { key(k); out += v ? "true" : "false"; }
  void null(const char* k) { key(k); out += "null"; }
};

void writeStats(std::string& out, const StatBlock& s) {
  out += "{\"hp\":" + std::to_string(s.hp) + ",\"attack\":" + std::to_string(s.attack) +
         ",\"defense\":" + std::to_string(s.defense) + ",\"speed\":" + std::to_string(s.speed) +
         ",\"spAttack\":" + std::to_string(s.spAttack) + ",\"spDefense\":" + std::to_string(s.spDefense) + "}";
}

void writeMon(std::string& out, const SaveMon& m) {
  out += '{';
  Writer w{out};
  w.str("displayName", m.displayName);
  w.str("nickname", m.nickname);
  w.num("speciesId", m.speciesId);
  w.str("nature", m.nature);
  w.num("heldItemId", m.heldItemId);
  w.str("heldItemLabel", m.heldItemLabel);
  w.unum("experience", m.experience);
  w.str("otName", m.otName);
  w.unum("personality", m.personality);
  w.str("personalityLabel", m.personalityLabel);
  w.num("abilitySlot", m.abilitySlot);
  w.boolean("isHiddenAbility", m.isHiddenAbility);
  w.num("friendship", m.friendship);
  w.boolean("isEgg", m.isEgg);
  w.boolean("isBadEgg", m.isBadEgg);
  w.boolean("checksumValid", m.checksumValid);
  w.boolean("isShiny", m.isShiny);
  w.null("spriteUrl");
  w.key("moves");
  out += '[';
  for (size_t i = 0; i < m.moves.size(); ++i) {
    if (i) out += ',';
    out += "{\"id\":" + std::to_string(m.moves[i].id) + ",\"label\":";
    appendJsonString(out, m.moves[i].label);
    out += ",\"pp\":" + std::to_string(m.moves[i].pp) + "}";
  }
  out += ']';
  w.key("ivs");
  if (m.ivs) writeStats(out, *m.ivs); else out += "null";
  w.key("evs");
  if (m.evs) writeStats(out, *m.evs); else out += "null";
  w.num("slotId", m.slotId);
  w.num("boxIndex", m.boxIndex);
  if (m.battle) {
    const BattleFields& b = *m.battle;
    w.num("level", b.level);
    w.num("status", b.status);
    w.num("currentHp", b.currentHp);
    w.num("maxHp", b.maxHp);
    w.num("attack", b.attack);
    w.num("defense", b.defense);
    w.num("speed", b.speed);
    w.num("spAttack", b.spAttack);
    w.num("spDefense", b.spDefense);
  }
  out += '}';
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string toJson(const SaveSummary& s) {
  // One allocation of about the final size: growing a text of a few hundred kilobytes step by
  // step costs more than writing it.
  size_t creatures = s.party.size();
  if (s.storage)
    for (const SaveBox& box : s.storage->boxes) creatures += box.pokemon.size();
  std::string out;
  out.reserve(4096 + 768 * creatures);
  out += '{';
  Writer w{out};
  w.str("fileName", s.fileName);
  w.unum("fileSize", s.fileSize);
  w.num("generation", s.generation);
  w.str("gameName", s.gameName);
  w.str("gameNameSource", s.gameNameSource);
  w.str("trainerName", s.trainerName);
  if (s.trainerId) w.unum("trainerId", *s.trainerId); else w.null("trainerId");
  w.str("validity", s.validity);
  w.str("status", s.status);
  w.boolean("looksLikeGen3", s.looksLikeGen3);
  w.boolean("supportedSize", s.supportedSize);
  w.num("recognizedSections", s.recognizedSections);
  if (s.sourceSlot) w.num("sourceSlot", *s.sourceSlot); else w.null("sourceSlot");
  if (s.saveIndex) w.unum("saveIndex", *s.saveIndex); else w.null("saveIndex");
  w.str("imageLayout", s.imageLayout);
  w.key("storage");
  if (s.storage) {
    out += "{\"currentBoxIndex\":" + std::to_string(s.storage->currentBoxIndex) + ",\"boxes\":[";
    for (size_t b = 0; b < s.storage->boxes.size(); ++b) {
      const SaveBox& box = s.storage->boxes[b];
      if (b) out += ',';
      out += "{\"index\":" + std::to_string(box.index) + ",\"name\":";
      appendJsonString(out, box.name);
      out += ",\"wallpaperId\":" + std::to_string(box.wallpaperId) + ",\"pokemon\":[";
      for (size_t i = 0; i < box.pokemon.size(); ++i) {
        if (i) out += ',';
        if (box.pokemon[i]) writeMon(out, *box.pokemon[i]); else out += "null";
      }
      out += "]}";
    }
    out += "]}";
  } else {
    out += "null";
  }
  w.key("party");
  out += '[';
  for (size_t i = 0; i < s.party.size(); ++i) {
    if (i) out += ',';
    writeMon(out, s.party[i]);
  }
  out += "]}";
  return out;
}

}  // namespace lumi
