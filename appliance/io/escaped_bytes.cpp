/*
 * Escapes bytes one by one onto the end of the caller's line.
 */
#include "appliance/io/escaped_bytes.h"

namespace kova::appliance {

void AppendEscaped(std::string* line, std::string_view bytes, Spaces spaces) {
  static const char kHex[] = "0123456789abcdef";
  // With spaces escaped, '!' (0x21) is the lowest byte kept, so a space becomes \x20.
  const unsigned char lowest = spaces == Spaces::kKept ? ' ' : '!';
  for (unsigned char c : bytes) {
    if (c >= lowest && c < 0x7f && c != '\\') {
      *line += static_cast<char>(c);
    } else {
      *line += "\\x";
      *line += kHex[c >> 4];
      *line += kHex[c & 0xf];
    }
  }
}

}  // namespace kova::appliance
