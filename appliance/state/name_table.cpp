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
  const uint64_t hash = HashName(name);
  size_t i = static_cast<size_t>(hash) & mask_;
  for (; slots_[i].name.data() != nullptr; i = (i + 1) & mask_) {
    if (slots_[i].hash == hash && slots_[i].name == name) return;
  }
  names_.push_back(name);
  slots_[i] = {names_.back(), hash, place};
}

}  // namespace kova::appliance
