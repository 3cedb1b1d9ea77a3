// Reading a number written in decimal digits alone, as request fields and the command line
// write them.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace kova::host {

enum class DigitsRead {
  kNumber,     // digits, at most the limit
  kNotDigits,  // empty, or anything but digits (a sign, spaces, letters, a point)
  kTooLarge,   // digits for more than the limit
};

// Reads `text` made of '0'..'9' only into `*out` when it is at most `max`.
template <typename Number>
DigitsRead ReadDigits(std::string_view text, Number max, Number* out) {
  if (text.empty()) return DigitsRead::kNotDigits;
  for (char c : text)
    if (c < '0' || c > '9') return DigitsRead::kNotDigits;
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range || value > max) return DigitsRead::kTooLarge;
  *out = value;
  return DigitsRead::kNumber;
}

}  // namespace kova::host
