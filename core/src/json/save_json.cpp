#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "lumivarrent/json.hpp"

namespace lumi {
namespace {

// Sizes a string to n bytes without clearing the new ones first where the library allows it
// (they are all written before the text is handed out): clearing a text of half a megabyte
// costs about as much as writing it, most of all in WebAssembly.
void growUncleared(std::string& s, size_t n) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  s.resize_and_overwrite(n, [](char*, size_t size) { return size; });
#elif defined(_LIBCPP_VERSION)
  s.__resize_default_init(n);
#else
  s.resize(n);
#endif
}

// "00" to "99", for two digits at a time.
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The cursor's own members are always inlined, so that it never needs an address.
#define LUMI_ALWAYS_INLINE __attribute__((always_inline)) inline

// Writes into room already made, without tests: a creature's fields go through one of these
// held in a local, so its position stays in a register (a char store may alias anything in
// memory, the writer's own members included, and would force a reload after every byte).
// Constant-length keys compile to plain stores (memcpy in WebAssembly is a call otherwise).
class Cursor {
 public:
  explicit Cursor(char* p) : p_(p) {}
  char* pos() const { return p_; }

  LUMI_ALWAYS_INLINE void ch(char c) { *p_++ = c; }
  template <size_t N>
  LUMI_ALWAYS_INLINE void lit(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  // A literal followed by a number, the commonest shape of a field.
  template <size_t N>
  LUMI_ALWAYS_INLINE void litNum(const char (&text)[N], long long v) {
    lit(text);
    if (v < 0) {
      *p_++ = '-';
      // Negation in unsigned arithmetic also holds for the smallest value.
      putUnsigned(0 - static_cast<unsigned long long>(v));
    } else {
      putUnsigned(static_cast<unsigned long long>(v));
    }
  }
  template <size_t N>
  LUMI_ALWAYS_INLINE void litUnum(const char (&text)[N], unsigned long long v) {
    lit(text);
    putUnsigned(v);
  }
  template <size_t N>
  LUMI_ALWAYS_INLINE void litBool(const char (&text)[N], bool v) {
    lit(text);
    if (v) {
      std::memcpy(p_, "true", 4);
      p_ += 4;
    } else {
      std::memcpy(p_, "false", 5);
      p_ += 5;
    }
  }
  template <size_t N>
  LUMI_ALWAYS_INLINE void litStr(const char (&text)[N], std::string_view v) {
    lit(text);
    quoted(v);
  }
  // The writers out of line take and give the position by value: a Cursor whose address
  // escaped into a call would live in memory, and every store after the call would reload it
  // (in WebAssembly, the shadow stack besides).
  LUMI_ALWAYS_INLINE void putUnsigned(unsigned long long v) {
    // Flags, counts, slots, levels, PP: no call.
    p_ = v < 100 ? putUpTo2(p_, static_cast<unsigned>(v)) : putUnsignedAt(p_, v);
  }
  LUMI_ALWAYS_INLINE void quoted(std::string_view v) {
    // Four to eight bytes, the commonest names and labels, without a call.
    const size_t n = v.size();
    if (n - 4 <= 4) {
      const uint32_t a = word<uint32_t>(v.data()), b = word<uint32_t>(v.data() + n - 4);
      if (cleanWord(a | static_cast<uint64_t>(b) << 32)) {
        p_[0] = '"';
        std::memcpy(p_ + 1, &a, 4);
        std::memcpy(p_ + 1 + n - 4, &b, 4);
        p_[n + 1] = '"';
        p_ += n + 2;
        return;
      }
    }
    p_ = quotedAt(p_, v);
  }

  // Room a quoted text takes at most: every byte a \u00XX escape, plus the quotes.
  static size_t quotedRoom(std::string_view v) { return 6 * v.size() + 2; }
  // Room a key and a number take at most.
  static constexpr size_t kNumberRoom = 20;

  // From 100 up (putUnsigned writes the smaller ones); only numbers over 32 bits, which no
  // save holds, take the library's conversion, a chain of calls in WebAssembly.
  __attribute__((noinline)) static char* putUnsignedAt(char* p, unsigned long long v) {
    if (v < 10000) return putUpTo4(p, static_cast<unsigned>(v));  // species, moves, items, stats
    if (v < 100000000) {  // experience, trainer IDs
      const unsigned u = static_cast<unsigned>(v);
      return put4(putUpTo4(p, u / 10000), u % 10000);
    }
    if (v <= 0xFFFFFFFFull) {  // personality values, encryption constants
      const uint32_t u = static_cast<uint32_t>(v), low = u % 100000000;
      return put4(put4(putUpTo4(p, u / 100000000), low / 10000), low % 10000);
    }
    return std::to_chars(p, p + 20, v).ptr;
  }
  // 0 to 9999 without leading zeros, two digits at a time.
  LUMI_ALWAYS_INLINE static char* putUpTo4(char* p, unsigned u) {
    const unsigned high = u / 100, low = u % 100;
    if (high == 0) return putUpTo2(p, low);
    p = putUpTo2(p, high);
    std::memcpy(p, &kPairs[2 * low], 2);
    return p + 2;
  }
  LUMI_ALWAYS_INLINE static char* putUpTo2(char* p, unsigned u) {
    if (u < 10) {
      *p = static_cast<char>('0' + u);
      return p + 1;
    }
    std::memcpy(p, &kPairs[2 * u], 2);
    return p + 2;
  }
  // Exactly four digits, leading zeros kept.
  LUMI_ALWAYS_INLINE static char* put4(char* p, unsigned u) {
    std::memcpy(p, &kPairs[2 * (u / 100)], 2);
    std::memcpy(p + 2, &kPairs[2 * (u % 100)], 2);
    return p + 4;
  }

  // Whether none of eight bytes needs an escape (no control byte, quote or backslash).
  static bool cleanWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasZero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    const uint64_t control = (w - 0x20 * kOnes) & ~w & kHigh;
    return (control | hasZero(w ^ ('"' * kOnes)) | hasZero(w ^ ('\\' * kOnes))) == 0;
  }
  template <class Word>
  static Word word(const char* s) {
    Word w;
    std::memcpy(&w, s, sizeof w);
    return w;
  }

  // A text with no byte to escape is copied a word at a time: two or three bytes in two
  // overlapping words that cover it (quoted() copies four to eight so), longer ones eight at a
  // time with the last word overlapping. No loop runs per byte (in WebAssembly each turn of a
  // loop also tests for interrupts); a text that needs an escape goes the slow way from the
  // first word that holds one.
  __attribute__((noinline)) static char* quotedAt(char* p, std::string_view v) {
    *p++ = '"';
    const char* s = v.data();
    const size_t n = v.size();
    size_t done = 0;
    if (n >= 2 && n < 4) {
      constexpr uint64_t kPlain = 0x6161616100000000ull;  // "aaaa" above the four bytes
      const uint16_t a = word<uint16_t>(s), b = word<uint16_t>(s + n - 2);
      if (cleanWord(kPlain | a | static_cast<uint64_t>(b) << 16)) {
        std::memcpy(p, &a, 2);
        std::memcpy(p + n - 2, &b, 2);
        done = n;
      }
    } else if (n > 8) {
      while (done + 8 <= n && cleanWord(word<uint64_t>(s + done))) {
        std::memcpy(p + done, s + done, 8);
        done += 8;
      }
      if (done < n && done + 8 > n && cleanWord(word<uint64_t>(s + n - 8))) {
        std::memcpy(p + n - 8, s + n - 8, 8);
        done = n;
      }
    }
    p = escapedAt(p + done, s + done, s + n);
    *p++ = '"';
    return p;
  }

  // Byte by byte, escaping what JSON requires.
  static char* escapedAt(char* p, const char* s, const char* e) {
    static constexpr char kHex[] = "0123456789abcdef";
    while (s < e) {
      const unsigned char c = static_cast<unsigned char>(*s++);
      if (c >= 0x20 && c != '"' && c != '\\') {
        *p++ = static_cast<char>(c);
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = kHex[c >> 4];
          *p++ = kHex[c & 15];
      }
    }
    return p;
  }

 private:
  char* p_;
};

// A string sized ahead and written through a Cursor: one room test per field (or per creature)
// instead of one per append.
class Out {
 public:
  Out(std::string& s, size_t expected) : s_(s) {
    growUncleared(s_, expected);
    p_ = s_.data();
    end_ = p_ + s_.size();
  }
  void skip(size_t n) { p_ += n; }
  // The string ends at the last byte written.
  void finish() { s_.resize(static_cast<size_t>(p_ - s_.data())); }

  // write(room, fn): fn(Cursor&) writes at most `room` bytes.
  template <class Fn>
  void write(size_t room, Fn fn) {
    if (static_cast<size_t>(end_ - p_) < room) grow(room);
    Cursor c(p_);
    fn(c);
    p_ = c.pos();
  }

  void ch(char c) {
    write(1, [&](Cursor& w) { w.ch(c); });
  }
  template <size_t N>
  void lit(const char (&text)[N]) {
    write(N - 1, [&](Cursor& w) { w.lit(text); });
  }
  template <size_t N>
  void litNum(const char (&text)[N], long long v) {
    write(N + Cursor::kNumberRoom, [&](Cursor& w) { w.litNum(text, v); });
  }
  template <size_t N>
  void litUnum(const char (&text)[N], unsigned long long v) {
    write(N + Cursor::kNumberRoom, [&](Cursor& w) { w.litUnum(text, v); });
  }
  template <size_t N>
  void litBool(const char (&text)[N], bool v) {
    write(N + 5, [&](Cursor& w) { w.litBool(text, v); });
  }
  template <size_t N>
  void litStr(const char (&text)[N], std::string_view v) {
    write(N + Cursor::quotedRoom(v), [&](Cursor& w) { w.litStr(text, v); });
  }
  void str(std::string_view v) {
    write(Cursor::quotedRoom(v), [&](Cursor& w) { w.quoted(v); });
  }

 private:
  // Growing, which is rare, stays out of line.
  __attribute__((noinline)) void grow(size_t n) {
    const size_t used = static_cast<size_t>(p_ - s_.data());
    growUncleared(s_, std::max(s_.size() + s_.size() / 4, used + n));
    p_ = s_.data() + used;
    end_ = s_.data() + s_.size();
  }

  std::string& s_;
  char* p_;
  char* end_;
};

// Keys are written with their leading comma where one is always due; the first key of an
// object carries none.
LUMI_ALWAYS_INLINE void writeStats(Cursor& o, const StatBlock& s) {
  o.litNum("{\"hp\":", s.hp);
  o.litNum(",\"attack\":", s.attack);
  o.litNum(",\"defense\":", s.defense);
  o.litNum(",\"speed\":", s.speed);
  o.litNum(",\"spAttack\":", s.spAttack);
  o.litNum(",\"spDefense\":", s.spDefense);
  o.ch('}');
}

void writeMonFields(Cursor& o, const SaveMon& m) {
  o.litStr("{\"displayName\":", m.displayName);
  o.litStr(",\"nickname\":", m.nickname);
  o.litNum(",\"speciesId\":", m.speciesId);
  o.litStr(",\"nature\":", m.nature);
  o.litNum(",\"heldItemId\":", m.heldItemId);
  o.litStr(",\"heldItemLabel\":", m.heldItemLabel);
  o.litUnum(",\"experience\":", m.experience);
  o.litStr(",\"otName\":", m.otName);
  o.litUnum(",\"personality\":", m.personality);
  o.litStr(",\"personalityLabel\":", m.personalityLabel);
  o.litNum(",\"abilitySlot\":", m.abilitySlot);
  o.litBool(",\"isHiddenAbility\":", m.isHiddenAbility);
  o.litNum(",\"friendship\":", m.friendship);
  o.litBool(",\"isEgg\":", m.isEgg);
  o.litBool(",\"isBadEgg\":", m.isBadEgg);
  o.litBool(",\"checksumValid\":", m.checksumValid);
  o.litBool(",\"isShiny\":", m.isShiny);
  o.lit(",\"spriteUrl\":null,\"moves\":[");
  for (size_t i = 0; i < m.moves.size(); ++i) {
    if (i) o.ch(',');
    o.litNum("{\"id\":", m.moves[i].id);
    o.litStr(",\"label\":", m.moves[i].label);
    o.litNum(",\"pp\":", m.moves[i].pp);
    o.ch('}');
  }
  o.lit("],\"ivs\":");
  if (m.ivs) writeStats(o, *m.ivs); else o.lit("null");
  o.lit(",\"evs\":");
  if (m.evs) writeStats(o, *m.evs); else o.lit("null");
  o.litNum(",\"slotId\":", m.slotId);
  o.litNum(",\"boxIndex\":", m.boxIndex);
  if (m.battle) {
    const BattleFields& b = *m.battle;
    o.litNum(",\"level\":", b.level);
    o.litNum(",\"status\":", b.status);
    o.litNum(",\"currentHp\":", b.currentHp);
    o.litNum(",\"maxHp\":", b.maxHp);
    o.litNum(",\"attack\":", b.attack);
    o.litNum(",\"defense\":", b.defense);
    o.litNum(",\"speed\":", b.speed);
    o.litNum(",\"spAttack\":", b.spAttack);
    o.litNum(",\"spDefense\":", b.spDefense);
  }
  o.ch('}');
}

// Room one creature takes at most: its keys, numbers and literals come to under 1,500 bytes
// (four moves, both stat blocks and the battle fields), and its texts as quoted.
size_t monRoom(const SaveMon& m) {
  size_t n = 2048;
  for (std::string_view t : {std::string_view(m.displayName), std::string_view(m.nickname), std::string_view(m.nature),
                             std::string_view(m.heldItemLabel), std::string_view(m.otName),
                             std::string_view(m.personalityLabel)})
    n += Cursor::quotedRoom(t);
  for (const MoveSlot& move : m.moves) n += Cursor::quotedRoom(move.label);
  return n;
}

void writeMon(Out& o, const SaveMon& m) {
  o.write(monRoom(m), [&](Cursor& c) { writeMonFields(c, m); });
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  const size_t start = out.size();
  Out o(out, start + 6 * text.size() + 2);
  // Out writes from the start of the string; step past what is already there.
  o.skip(start);
  o.str(text);
  o.finish();
}

namespace {

// About the text's length, a little above it as a rule: the fixed keys and a typical number
// length per creature, and the strings as they stand. An empty slot is "null,".
size_t expectedLength(const SaveSummary& s) {
  auto mon = [](const SaveMon& m) {
    // A stat block is about 75 bytes, "null" where a generation keeps none (the Game Boy's).
    size_t n = 390 + (m.ivs ? 75 : 0) + (m.evs ? 75 : 0) + m.displayName.size() + m.nickname.size() +
               m.nature.size() + m.heldItemLabel.size() + m.otName.size() + m.personalityLabel.size();
    for (const MoveSlot& move : m.moves) n += 32 + move.label.size();
    return m.battle ? n + 140 : n;
  };
  // Room besides for the last creature's test of its longest form.
  size_t n = 4096 + s.fileName.size() + s.gameName.size() + s.trainerName.size() + s.status.size();
  for (const SaveMon& m : s.party) n += mon(m);
  if (s.storage)
    for (const SaveBox& box : s.storage->boxes) {
      n += 64 + box.name.size();
      for (const auto& m : box.pokemon) n += m ? mon(*m) : 5;
    }
  return n;
}

}  // namespace

void toJson(const SaveSummary& s, std::string& text) {
  // One allocation of about the final size, and no more than it: growing a text of a few
  // hundred kilobytes step by step costs more than writing it, and every page of room set
  // aside is written once more to clear it. A text that already has the room keeps it.
  text.clear();
  Out o(text, expectedLength(s));
  o.litStr("{\"fileName\":", s.fileName);
  o.litUnum(",\"fileSize\":", s.fileSize);
  o.litNum(",\"generation\":", s.generation);
  o.litStr(",\"gameName\":", s.gameName);
  o.litStr(",\"gameNameSource\":", s.gameNameSource);
  o.litStr(",\"trainerName\":", s.trainerName);
  if (s.trainerId) o.litUnum(",\"trainerId\":", *s.trainerId); else o.lit(",\"trainerId\":null");
  o.litStr(",\"validity\":", s.validity);
  o.litStr(",\"status\":", s.status);
  o.litBool(",\"looksLikeGen3\":", s.looksLikeGen3);
  o.litBool(",\"supportedSize\":", s.supportedSize);
  o.litNum(",\"recognizedSections\":", s.recognizedSections);
  if (s.sourceSlot) o.litNum(",\"sourceSlot\":", *s.sourceSlot); else o.lit(",\"sourceSlot\":null");
  if (s.saveIndex) o.litUnum(",\"saveIndex\":", *s.saveIndex); else o.lit(",\"saveIndex\":null");
  o.litStr(",\"imageLayout\":", s.imageLayout);
  if (s.storage) {
    o.litNum(",\"storage\":{\"currentBoxIndex\":", s.storage->currentBoxIndex);
    o.lit(",\"boxes\":[");
    for (size_t b = 0; b < s.storage->boxes.size(); ++b) {
      const SaveBox& box = s.storage->boxes[b];
      if (b) o.ch(',');
      o.litNum("{\"index\":", box.index);
      o.litStr(",\"name\":", box.name);
      o.litNum(",\"wallpaperId\":", box.wallpaperId);
      o.lit(",\"pokemon\":[");
      for (size_t i = 0; i < box.pokemon.size(); ++i) {
        if (i) o.ch(',');
        if (box.pokemon[i]) writeMon(o, *box.pokemon[i]); else o.lit("null");
      }
      o.lit("]}");
    }
    o.lit("]}");
  } else {
    o.lit(",\"storage\":null");
  }
  o.lit(",\"party\":[");
  for (size_t i = 0; i < s.party.size(); ++i) {
    if (i) o.ch(',');
    writeMon(o, s.party[i]);
  }
  o.lit("]}");
  o.finish();
}

std::string toJson(const SaveSummary& s) {
  std::string text;
  toJson(s, text);
  return text;
}

}  // namespace lumi
