// application/x-www-form-urlencoded text, as in a query string or a form body.
#pragma once

#include <string>
#include <vector>

namespace kova::host {

struct FormPair {
  std::string name;
  std::string value;
};

// Decodes %XX escapes and '+' (a space). False on a '%' not followed by two hex digits.
bool PercentDecode(const std::string& text, std::string* out);

// Splits "a=1&b=2" into pairs, in order, decoded. Empty pieces ("a=1&&b=2", a trailing '&')
// are skipped; a piece without '=' is a name with the empty value. False, with a reason, on
// bad percent-encoding or an empty name.
bool DecodeForm(const std::string& text, std::vector<FormPair>* out, std::string* reason);

}  // namespace kova::host
