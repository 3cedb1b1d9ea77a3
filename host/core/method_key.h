// What a request names: an API, its version and a method.
#pragma once

#include <string>

namespace kova::host {

struct MethodKey {
  std::string api;
  int version = 0;
  std::string method;
};

// A version as a decimal integer written as JSON writes one: digits only, no sign, no spaces,
// no leading zero ("0" itself aside), fitting an int. "01", "+1", "1.0" and "1e0" are no
// version.
bool ParseVersion(const std::string& text, int* out);

}  // namespace kova::host
