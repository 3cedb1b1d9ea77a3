#include <crypt.h>
#include <string.h>

#include <memory>
#include <new>

#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

extern "C" {

int KOVABackupMySQLVolumeCheck(void) {
  using namespace kova;
  ++appliance::Calls().volume_checks;
  appliance::Trace("KOVABackupMySQLVolumeCheck");
  return appliance::Peek().mysql_volume_check;
}

// 0 when the password matches the state's crypt(3) hash; -1 otherwise or without a hash. The
// password is neither kept nor traced, and the work area that saw it is wiped.
int MySQLPassSet(const char* password) {
  using namespace kova;
  ++appliance::Calls().password_sets;
  appliance::Trace("MySQLPassSet");
  const std::string& hash = appliance::Peek().mysql_password_hash;
  if (hash.empty()) return -1;
  std::unique_ptr<crypt_data> data(new (std::nothrow) crypt_data());
  if (data == nullptr) return -1;
  const char* computed = crypt_r(password != nullptr ? password : "", hash.c_str(), data.get());
  // crypt_r marks a failure with a string starting with '*', which no hash does.
  bool match = computed != nullptr && computed[0] != '*' && strlen(computed) == hash.size();
  if (match) {
    unsigned char diff = 0;
    for (size_t i = 0; i < hash.size(); ++i)
      diff |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    match = diff == 0;
  }
  explicit_bzero(data.get(), sizeof(crypt_data));
  return match ? 0 : -1;
}

}  // extern "C"
