// Exact comparison of a JSON value with a text, without converting the value.
#pragma once

#include <string_view>

#include <json/json.h>

namespace appbackup {

// True when `value` is a JSON string holding exactly `text`, byte for byte. Any other type,
// objects and arrays included, is simply not equal.
inline bool IsStringEqual(const Json::Value& value, std::string_view text) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!value.isString()) return false;
  if (!value.getString(&begin, &end)) return text.empty();  // a string without storage is ""
  return std::string_view(begin, static_cast<size_t>(end - begin)) == text;
}

}  // namespace appbackup
