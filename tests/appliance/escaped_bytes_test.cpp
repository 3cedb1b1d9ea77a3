// What a log or trace line shows of outside bytes.
#include "appliance/io/escaped_bytes.h"

#include <string>

#include <gtest/gtest.h>

namespace kova::appliance {
namespace {

using namespace std::string_literals;

TEST(EscapedBytes, PrintableAsciiAsItIsTheRestAsHex) {
  // The two expected columns differ just where a space occurs. The backslash is escaped as well,
  // so text that already holds \x0a cannot be mistaken for an escaped line feed. The s suffix on
  // the NUL row keeps the NUL, which a plain literal would lose on its way into std::string.
  const struct {
    std::string bytes;
    std::string kept;     // spaces kept
    std::string escaped;  // spaces escaped
  } cases[] = {
      {"", "", ""},
      {"KOVA.AppBackup", "KOVA.AppBackup", "KOVA.AppBackup"},
      {"my app", "my app", "my\\x20app"},
      {"a\nb\r\t", "a\\x0ab\\x0d\\x09", "a\\x0ab\\x0d\\x09"},
      {"back\\slash", "back\\x5cslash", "back\\x5cslash"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff", "\\x7f\\x80\\xff"},
      {"nul\0"s, "nul\\x00", "nul\\x00"},
      {"~!", "~!", "~!"},
  };
  for (const auto& c : cases) {
    // Starting from "<" shows that the text is appended and what the caller held is kept.
    std::string kept = "<", escaped = "<";
    AppendEscaped(&kept, c.bytes, Spaces::kKept);
    AppendEscaped(&escaped, c.bytes, Spaces::kEscaped);
    EXPECT_EQ(kept, "<" + c.kept) << c.kept;
    EXPECT_EQ(escaped, "<" + c.escaped) << c.escaped;
  }
}

}  // namespace
}  // namespace kova::appliance
