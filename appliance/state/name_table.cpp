#include "appliance/state/name_table.h"

namespace kova::appliance {

void NameTable::Clear(size_t count) {
  names_.clear();
  names_.reserve(count);
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot());
  mask_ = size - 1;
}

void NameTable::Add(const std::string& name, size_t place) {
  if (Find(name) != nullptr) return;
  names_.push_back(name);
  const uint64_t hash = HashName(name);
  size_t i = static_cast<size_t>(hash) & mask_;
  while (slots_[i].name.data() != nullptr) i = (i + 1) & mask_;
  slots_[i] = {names_.back(), hash, place};
}

}  // namespace kova::appliance
