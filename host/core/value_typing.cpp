/*
 * Tries the strict JSON parser first and keeps the text as a string when it refuses.
 */
#include "host/core/value_typing.h"

#include "host/core/json_text.h"

namespace kova::host {

Json::Value TypeValue(const std::string& text) {
  Json::Value value;
  if (ParseJsonText(text, &value)) return value;
  return Json::Value(text);
}

}  // namespace kova::host
