// Request values made safe as one path component.
#include <string>

#include <gtest/gtest.h>

#include "icon/sanitize_path.h"

namespace {

// The rows fit two steps in this order: drop every '/', then empty the text if exactly ".." is
// left. So "/.." ends up empty, while "../.." becomes "...." and stays.
TEST(SanitizePathComponent, DropsSlashesAndALoneDotDot) {
  using namespace std::string_literals;
  // Held as std::string, since a const char* would lose what follows a NUL.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"MariaDB", "MariaDB"},
      {"Maria/DB", "MariaDB"},
      {"/", ""},
      {"//", ""},
      {"..", ""},
      {"/..", ""},
      {"../", ""},
      {"..\\/", "..\\"},
      {"a/../b", "a..b"},
      {"../..", "...."},
      {"../../etc/passwd", "....etcpasswd"},
      {"..././", "...."},
      {".", "."},
      {"...", "..."},
      {"a\\b", "a\\b"},
      {"..\\", "..\\"},
      {"%2e%2e%2f", "%2e%2e%2f"},
      {"\xc0\xae\xc0\xae\xc0\xaf", "\xc0\xae\xc0\xae\xc0\xaf"},
      {"1.0", "1.0"},
      // A NUL stays: the handler refuses such a value whole.
      {"..\0"s, "..\0"s},
      {"Maria\0DB"s, "Maria\0DB"s},
      {"a\0/..\0"s, "a\0..\0"s},
  };
  for (const auto& c : cases) {
    // Sanitizing edits in place, so a copy keeps the input for the message.
    std::string text = c.in;
    appbackup::SanitizePathComponent(text);
    EXPECT_EQ(text, c.out) << "input \"" << c.in << "\" (" << c.in.size() << " bytes)";
  }
}

}  // namespace
