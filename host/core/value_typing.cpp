#include "host/core/value_typing.h"

#include <cstring>

#include "host/core/json_text.h"

namespace kova::host {
namespace {

constexpr char kJsonSpace[] = " \t\n\r";

// The bytes that a JSON text's value begins with, after its white space: an object, an array,
// a string, a number, or one of the literals true, false and null.
bool OpensJsonValue(char c) { return c != '\0' && std::strchr("{[\"-0123456789tfn", c) != nullptr; }

}  // namespace

Json::Value TypeValue(const std::string& text) {
  // Most values are plain words ("app_root", "list"): a text that no JSON text can be is the
  // text itself, without asking the parser, which would build an error to refuse it.
  const size_t first = text.find_first_not_of(kJsonSpace);
  if (first == std::string::npos || !OpensJsonValue(text[first])) return Json::Value(text);
  Json::Value value;
  if (ParseJsonText(text, &value)) return value;
  return Json::Value(text);
}

}  // namespace kova::host
