/*
 * Checks MySQLPassSet against password hashes made on the spot with libcrypt. Each case puts one
 * stored hash into the appliance state, offers one password and expects 0 for a match or -1
 * otherwise. The hash must be in place before the call, because the service takes it from the
 * state and not from its caller.
 */
#include <crypt.h>

#include <gtest/gtest.h>

#include <string>

#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

namespace {

std::string Hash(const char* prefix, const char* password) {
  crypt_data data{};
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes let the library draw its own and a count of 0 takes the default cost, so the
  // hashes differ from run to run and cannot be compared with fixed text.
  EXPECT_NE(crypt_gensalt_rn(prefix, 0, nullptr, 0, salt, sizeof salt), nullptr) << prefix;
  const char* hash = crypt_r(password, salt, &data);
  // libcrypt may report failure as a string starting with '*' instead of a null pointer, so both
  // are checked.
  EXPECT_TRUE(hash != nullptr && hash[0] != '*') << prefix;
  return hash;
}

TEST(MySQLPassSet, MatchesThePasswordAgainstTheHash) {
  const std::string sha512 = Hash("$6$", "s3cret pass");
  const std::string yescrypt = Hash("$y$", "s3cret pass");
  const std::string empty = Hash("$6$", "");
  // A null password counts as the empty one: it matches the hash of "" and fails against the
  // others. An empty stored hash matches nothing, not even "".
  struct {
    const char* name;
    std::string hash;
    const char* password;
    int result;
  } cases[] = {
      {"sha512 right", sha512, "s3cret pass", 0},
      {"sha512 wrong case", sha512, "S3cret pass", -1},
      {"sha512 prefix only", sha512, "s3cret", -1},
      {"sha512 empty", sha512, "", -1},
      {"sha512 null", sha512, nullptr, -1},
      {"yescrypt right", yescrypt, "s3cret pass", 0},
      {"yescrypt wrong", yescrypt, "s3cret pas", -1},
      {"hash of empty, empty", empty, "", 0},
      {"hash of empty, null", empty, nullptr, 0},
      {"no hash", "", "s3cret pass", -1},
      {"no hash, empty", "", "", -1},
      {"not a hash", "*", "*", -1},
      {"plain text stored", "s3cret pass", "s3cret pass", -1},
  };
  for (const auto& c : cases) {
    kova::appliance::State state;
    state.mysql_password_hash = c.hash;
    // Reset also clears the call counts, so the count below is 1 in each case, refused passwords
    // included.
    kova::appliance::Reset(state);
    EXPECT_EQ(MySQLPassSet(c.password), c.result) << c.name;
    EXPECT_EQ(kova::appliance::Calls().password_sets, 1) << c.name;
  }
  kova::appliance::Reset();
}

}  // namespace
