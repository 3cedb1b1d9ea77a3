// Reading JSON text from outside: strict RFC 8259 grammar, bounded nesting.
#pragma once

#include <cstddef>
#include <string>

#include <json/json.h>

namespace kova::host {

// Deepest nesting of arrays and objects accepted in outside input.
constexpr int kMaxJsonDepth = 64;

// True when `text` is exactly one JSON text (surrounding whitespace allowed), with valid
// UTF-8 in its strings and nesting no deeper than kMaxJsonDepth; then `*out` holds its value.
// Unlike the JSON library's own reader, it refuses what the grammar refuses ("01", "-",
// "1.", "+1", comments, single quotes).
// A member named twice in one object: the later one stands (as with a parameter given twice),
// or the text is refused (a file whose every member means one thing).
enum class DuplicateMembers { kLastStands, kRefused };
// Where a refused text went wrong: the byte offset at which its grammar fails, or kDuplicate.
constexpr size_t kDuplicateMember = static_cast<size_t>(-1);
bool ParseJsonText(const std::string& text, Json::Value* out,
                   DuplicateMembers duplicates = DuplicateMembers::kLastStands,
                   size_t* failed_at = nullptr);

// True when some string of `value`, or some member name, holds a NUL character.
bool HoldsNul(const Json::Value& value);

}  // namespace kova::host
