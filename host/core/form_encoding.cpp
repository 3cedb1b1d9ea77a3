/*
 * Decodes form text in two steps: DecodeForm cuts it at '&' and each piece at its first '=', then
 * PercentDecode turns each half into bytes. Both build their result in a local and store it only
 * on success, so refused text leaves the output as it was.
 */
#include "host/core/form_encoding.h"

namespace kova::host {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool PercentDecode(const std::string& text, std::string* out) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: in "%4", i + 2 equals the size 2, so it is refused.
      if (i + 2 >= text.size()) return false;
      int high = HexDigit(text[i + 1]);
      int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return false;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += c;
    }
  }
  *out = std::move(decoded);
  return true;
}

bool DecodeForm(const std::string& text, std::vector<FormPair>* out, std::string* reason) {
  std::vector<FormPair> pairs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    FormPair pair;
    // Decoding comes after the split, so an escaped "%26" or "%3D" stays data. Without '=', substr
    // takes the whole piece as the name.
    if (!PercentDecode(piece.substr(0, equals), &pair.name) ||
        (equals != std::string::npos && !PercentDecode(piece.substr(equals + 1), &pair.value))) {
      *reason = "bad percent-encoding";
      return false;
    }
    if (pair.name.empty()) {
      *reason = "a parameter without a name";
      return false;
    }
    pairs.push_back(std::move(pair));
  }
  *out = std::move(pairs);
  return true;
}

}  // namespace kova::host
