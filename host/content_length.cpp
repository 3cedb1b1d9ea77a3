/*
 * Sorts the announced body length into none, a number, not a number or too large; an empty value
 * counts as none, and kMaxBodyBytes is the limit.
 */
#include "host/decimal_digits.h"
#include "host/request_parsing.h"

namespace kova::host {

ContentLength ReadContentLength(const CgiInput& input) {
  using Kind = ContentLength::Kind;
  if (!input.has_content_length || input.content_length.empty()) return {};
  size_t length = 0;
  switch (ReadDigits(input.content_length, kMaxBodyBytes, &length)) {
    case DigitsRead::kNumber: return {Kind::kLength, length};
    case DigitsRead::kNotDigits: return {Kind::kNotANumber, 0};
    case DigitsRead::kTooLarge: break;
  }
  return {Kind::kTooLarge, 0};
}

}  // namespace kova::host
