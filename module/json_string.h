// Reading a JSON string whole, NUL bytes included, to compare it exactly.
#pragma once

#include <string>
#include <string_view>

#include <json/json.h>

namespace appbackup {

// The bytes of a JSON string value, all of them (asString keeps a NUL inside, where asCString
// would stop); empty for a value of any other type.
inline std::string StringOf(const Json::Value& value) {
  return value.isString() ? value.asString() : std::string();
}

// True when `value` is a JSON string holding exactly `text`, byte for byte. Any other type,
// objects and arrays included, is simply not equal.
inline bool IsStringEqual(const Json::Value& value, std::string_view text) {
  return value.isString() && StringOf(value) == text;
}

// True when `text` has a NUL inside, which a C string cannot carry whole.
inline bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// True when `value` is a JSON string with a NUL inside.
inline bool HoldsNul(const Json::Value& value) { return HoldsNul(StringOf(value)); }

}  // namespace appbackup
