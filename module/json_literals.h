// The module's own literals as JSON keys and texts that a value holds by their address instead
// of a copy (Json::StaticString): "id"_static. Only a string literal can be made one this way,
// and a literal lives as long as the module is loaded, so an answer built with them lives no
// longer than that: the framework writes it out, or drops it, before it unloads the module.
#pragma once

#include <cstddef>

#include <json/json.h>

namespace appbackup {

inline Json::StaticString operator""_static(const char* text, std::size_t) {
  return Json::StaticString(text);
}

}  // namespace appbackup
