// The records every save reader answers with. Field names and order follow the JSON wire format
// (see json.hpp); a std::optional that is empty is written as JSON null.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// A text of at most Capacity bytes held in place, for the labels whose length has a bound by
// their making: setting one allocates nothing. Read like a std::string_view.
template <size_t Capacity>
class InlineText {
  static_assert(Capacity < 256);

 public:
  InlineText() = default;
  InlineText(std::string_view text) { assign(text.data(), text.size()); }  // NOLINT(google-explicit-constructor)
  InlineText(const char* text) : InlineText(std::string_view(text)) {}    // NOLINT(google-explicit-constructor)
  InlineText& operator=(std::string_view text) {
    assign(text.data(), text.size());
    return *this;
  }
  InlineText& operator=(const char* text) { return *this = std::string_view(text); }
  // Every maker's text fits; a longer one would keep its first Capacity bytes.
  void assign(const char* text, size_t n) {
    size_ = static_cast<uint8_t>(n < Capacity ? n : Capacity);
    std::memcpy(text_, text, size_);
  }
  void assign(const char* first, const char* last) { assign(first, static_cast<size_t>(last - first)); }
  // From a buffer of at least Capacity bytes whose first n are the text: one copy of fixed size.
  void assignPadded(const char* buffer, size_t n) {
    size_ = static_cast<uint8_t>(n < Capacity ? n : Capacity);
    std::memcpy(text_, buffer, Capacity);
  }

  const char* data() const { return text_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  size_t find(std::string_view part) const { return view().find(part); }

  friend bool operator==(const InlineText& a, std::string_view b) { return a.view() == b; }
  template <class Stream>
  friend Stream& operator<<(Stream& out, const InlineText& t) {
    return out << t.view();
  }

 private:
  uint8_t size_ = 0;
  char text_[Capacity];
};

struct MoveSlot {
  int id = 0;
  InlineText<15> label;  // always "Move #" + id
  int pp = 0;

  static MoveSlot numbered(int id, int pp);  // with its label
};

// The up to four moves of a creature, held in place: a creature's moves need no allocation of
// their own. Used like a std::vector<MoveSlot>; a fifth move is not kept.
class MoveList {
 public:
  static constexpr size_t kCapacity = 4;
  MoveList() = default;
  MoveList(std::initializer_list<MoveSlot> moves) {
    for (const MoveSlot& m : moves) push_back(m);
  }
  void push_back(MoveSlot m) {
    if (size_ < kCapacity) slots_[size_++] = std::move(m);
  }
  // MoveSlot::numbered(id, pp), written straight into its place.
  void pushNumbered(int id, int pp);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  MoveSlot& operator[](size_t i) { return slots_[i]; }
  const MoveSlot& operator[](size_t i) const { return slots_[i]; }
  MoveSlot* begin() { return slots_.data(); }
  MoveSlot* end() { return slots_.data() + size_; }
  const MoveSlot* begin() const { return slots_.data(); }
  const MoveSlot* end() const { return slots_.data() + size_; }

 private:
  std::array<MoveSlot, kCapacity> slots_;
  size_t size_ = 0;
};

struct StatBlock {
  int hp = 0, attack = 0, defense = 0, speed = 0, spAttack = 0, spDefense = 0;
};

// The battle fields that make a SaveMon a PartyMon.
struct BattleFields {
  int level = 0;
  uint32_t status = 0;  // stored as a 32-bit word in generation 3
  int currentHp = 0, maxHp = 0;
  int attack = 0, defense = 0, speed = 0, spAttack = 0, spDefense = 0;
};

struct SaveMon {
  std::string displayName;
  std::string nickname;
  int speciesId = 0;
  std::string nature;
  int heldItemId = 0;
  std::string heldItemLabel = "None";
  uint32_t experience = 0;
  std::string otName;
  uint32_t personality = 0;
  InlineText<31> personalityLabel;  // 29 bytes at most ("PID 0x89ABCDEF · Ability 255")
  int abilitySlot = 1;
  bool isHiddenAbility = false;
  int friendship = 0;
  bool isEgg = false;
  bool isBadEgg = false;
  bool checksumValid = true;
  bool isShiny = false;
  // spriteUrl is always null on the wire; readers give no picture.
  MoveList moves;
  std::optional<StatBlock> ivs;
  std::optional<StatBlock> evs;
  int slotId = 0;
  int boxIndex = -1;
  // Present only for party creatures (a PartyMon).
  std::optional<BattleFields> battle;
};

using PartyMon = SaveMon;

// One box position: a creature or none, used like a std::optional<SaveMon>. The creature is
// held on the heap, so an empty position (most of them in most saves) costs one pointer.
class MonSlot {
 public:
  MonSlot() = default;
  MonSlot(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): reads as optional's
  MonSlot(std::optional<SaveMon>&& m) { *this = std::move(m); }  // NOLINT(google-explicit-constructor)
  MonSlot(SaveMon m) : mon_(std::make_unique<SaveMon>(std::move(m))) {}  // NOLINT(google-explicit-constructor)
  MonSlot(const MonSlot& o) : mon_(o.mon_ ? std::make_unique<SaveMon>(*o.mon_) : nullptr) {}
  MonSlot(MonSlot&&) noexcept = default;
  MonSlot& operator=(const MonSlot& o) {
    if (this != &o) mon_ = o.mon_ ? std::make_unique<SaveMon>(*o.mon_) : nullptr;
    return *this;
  }
  MonSlot& operator=(MonSlot&&) noexcept = default;
  MonSlot& operator=(std::nullopt_t) {
    mon_.reset();
    return *this;
  }
  MonSlot& operator=(std::optional<SaveMon>&& m) {
    if (m) emplace() = std::move(*m);
    else mon_.reset();
    return *this;
  }

  bool has_value() const { return mon_ != nullptr; }
  explicit operator bool() const { return mon_ != nullptr; }
  SaveMon& operator*() { return *mon_; }
  const SaveMon& operator*() const { return *mon_; }
  SaveMon* operator->() { return mon_.get(); }
  const SaveMon* operator->() const { return mon_.get(); }
  // A default creature in this position, replacing any there was.
  SaveMon& emplace() {
    // Every member has its own initialiser: no clearing of the whole record first.
    mon_.reset(new SaveMon);  // NOLINT(cppcoreguidelines-owning-memory)
    return *mon_;
  }
  void reset() { mon_.reset(); }

 private:
  std::unique_ptr<SaveMon> mon_;
};

struct SaveBox {
  int index = 0;
  std::string name;
  int wallpaperId = 15;
  std::vector<MonSlot> pokemon;  // one per position; empty = no creature
};

struct SaveStorage {
  int currentBoxIndex = 0;
  std::vector<SaveBox> boxes;
};

struct SaveSummary {
  std::string fileName;
  uint64_t fileSize = 0;
  int generation = 0;
  std::string gameName = "Unknown";
  std::string gameNameSource = "unknown";
  std::string trainerName = "Unknown";
  std::optional<uint32_t> trainerId;
  std::string validity = "invalid";
  std::string status;
  bool looksLikeGen3 = false;
  bool supportedSize = false;
  int recognizedSections = 0;
  std::optional<int> sourceSlot;
  std::optional<uint32_t> saveIndex;
  std::string imageLayout = "unsupported";
  std::optional<SaveStorage> storage;
  std::vector<PartyMon> party;
};

}  // namespace lumi
