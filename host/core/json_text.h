// Reading JSON text from outside: strict RFC 8259 grammar, bounded nesting.
#pragma once

#include <cstddef>
#include <string>

#include <json/json.h>

namespace kova::host {

// Deepest nesting of arrays and objects accepted in outside input.
constexpr int kMaxJsonDepth = 64;

// A member named twice in one object: the later one stands (as with a parameter given twice),
// or the text is refused (a file whose every member means one thing).
enum class DuplicateMembers { kLastStands, kRefused };

// True when `text` is exactly one JSON text (surrounding whitespace allowed), with valid
// UTF-8 in its strings, no lone surrogate escape and nesting no deeper than kMaxJsonDepth;
// then `*out` holds its value. Unlike the JSON library's own reader, it refuses what the
// grammar refuses ("01", "-", "1.", "+1", comments, single quotes, raw control characters,
// a byte order mark). Otherwise `*error`, when given, says what is wrong and where ("a raw
// control character in a string at line 2, column 7"), never quoting the text.
bool ParseJsonText(const std::string& text, Json::Value* out,
                   DuplicateMembers duplicates = DuplicateMembers::kLastStands,
                   std::string* error = nullptr);

// "line L, column C" of a byte offset in `text`, both counted from 1, columns in bytes.
std::string LineAndColumn(const std::string& text, size_t offset);

// True when some string of `value`, at any depth, or some member name holds a NUL character.
bool NulInValue(const Json::Value& value);

}  // namespace kova::host
