// Names found by a hash: the stand-ins' look-ups of applications and shares by the C strings
// they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kova::appliance {

// A hash of a name read a word at a time: for the short names of applications and shares
// about a third of the instructions of the standard library's string hash, with which
// libstdc++'s unordered containers would also compare a name with every entry of a set of up
// to 20 instead of hashing it.
inline uint64_t HashName(std::string_view name) {
  constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
  const char* p = name.data();
  size_t n = name.size();
  auto load = [](const char* at, size_t bytes) {
    uint64_t word = 0;
    std::memcpy(&word, at, bytes);
    return word;
  };
  auto mix = [](uint64_t hash) {
    hash *= kMultiplier;
    return hash ^ (hash >> 32);
  };
  uint64_t hash = n * kMultiplier;
  for (; n > 8; p += 8, n -= 8) hash = mix(hash ^ load(p, 8));
  // The last 1 to 8 bytes, in two words that overlap where they must.
  uint64_t tail = 0;
  if (n >= 4) {
    tail = load(p, 4) | load(p + n - 4, 4) << 32;
  } else if (n > 0) {
    tail = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
           static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return mix(mix(hash ^ tail));
}

// Copies of names, each with a place (where its first entry stands in a list), in a table
// with open addressing that is never more than half full.
class NameTable {
 public:
  // Empties the table for up to `count` names: no more may be added until the next Clear.
  void Clear(size_t count);
  // Keeps the first place of a duplicate name.
  void Add(const std::string& name, size_t place);

  [[gnu::always_inline]] const size_t* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const uint64_t hash = HashName(name);
    for (size_t i = static_cast<size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.name.data() == nullptr) return nullptr;
      if (slot.hash == hash && slot.name == name) return &slot.place;
    }
  }

 private:
  struct Slot {
    std::string_view name;  // a view of names_; null data: a free slot
    uint64_t hash = 0;
    size_t place = 0;
  };
  std::vector<std::string> names_;  // reserved up front, so that the views never move
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace kova::appliance
