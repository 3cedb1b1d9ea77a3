/*
 * Refuses a leading zero itself and leaves digits and range to ReadDigits: "0" passes, "01" fails.
 */
#include "host/core/method_key.h"

#include <climits>

#include "host/core/decimal_digits.h"

namespace kova::host {

bool ParseVersion(const std::string& text, int* out) {
  if (text.size() > 1 && text[0] == '0') return false;
  return ReadDigits(text, INT_MAX, out) == DigitsRead::kNumber;
}

}  // namespace kova::host
