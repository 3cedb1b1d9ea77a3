/*
 * Turns decimal text into an int, accepting one spelling for each value.
 */
#include "host/method_key.h"

#include <climits>

namespace kova::host {

bool ParseVersion(const std::string& text, int* out) {
  // Ten digits at most keep the long long below from overflowing; "0" passes, "01" does not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace kova::host
