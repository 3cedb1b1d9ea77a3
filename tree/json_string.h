// Reading a JSON string in place, to compare it exactly without converting or copying it.
#pragma once

#include <string_view>

#include <json/json.h>

namespace appbackup {

// The bytes of a JSON string value; empty for a value of any other type.
inline std::string_view StringView(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!value.isString() || !value.getString(&begin, &end)) return {};
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// True when `value` is a JSON string holding exactly `text`, byte for byte. Any other type,
// objects and arrays included, is simply not equal.
inline bool IsStringEqual(const Json::Value& value, std::string_view text) {
  return value.isString() && StringView(value) == text;
}

// True when `value` is a JSON string with a NUL inside, which a C string cannot carry whole.
inline bool HoldsNul(const Json::Value& value) {
  return StringView(value).find('\0') != std::string_view::npos;
}

}  // namespace appbackup
