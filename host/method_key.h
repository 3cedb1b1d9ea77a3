// What a request names: an API, its version and a method.
#pragma once

#include <string>

namespace kova::host {

struct MethodKey {
  std::string api;
  int version = 0;
  std::string method;
};

// A version as a decimal integer: digits only, no sign, no spaces, fitting an int.
bool ParseVersion(const std::string& text, int* out);

}  // namespace kova::host
