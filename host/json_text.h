// Reading JSON text from outside: strict RFC 8259 grammar, bounded nesting.
#pragma once

#include <string>

#include <json/json.h>

namespace kova::host {

// Deepest nesting of arrays and objects accepted in outside input.
constexpr int kMaxJsonDepth = 64;

// True when `text` is exactly one JSON text (surrounding whitespace allowed), with valid
// UTF-8 in its strings and nesting no deeper than kMaxJsonDepth; then `*out` holds its value.
// Unlike the JSON library's own reader, it refuses what the grammar refuses ("01", "-",
// "1.", "+1", comments, single quotes).
bool ParseJsonText(const std::string& text, Json::Value* out);

// True when some string of `value`, or some member name, holds a NUL character.
bool HoldsNul(const Json::Value& value);

}  // namespace kova::host
