#include "host/request_parsing.h"

namespace kova::host {

ContentLength ReadContentLength(const CgiInput& input) {
  using Kind = ContentLength::Kind;
  if (!input.has_content_length || input.content_length.empty()) return {};
  for (char c : input.content_length)
    if (c < '0' || c > '9') return {Kind::kNotANumber, 0};
  // Anything longer than the limit's digits is over the limit; no overflow to fear.
  if (input.content_length.size() > 7) return {Kind::kTooLarge, 0};
  size_t length = 0;
  for (char c : input.content_length) length = length * 10 + static_cast<size_t>(c - '0');
  if (length > kMaxBodyBytes) return {Kind::kTooLarge, 0};
  return {Kind::kLength, length};
}

}  // namespace kova::host
