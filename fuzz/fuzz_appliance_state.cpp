#include "fuzz/fuzz_appliance_state.h"

#include <string>
#include <utility>
#include <vector>

namespace kova::fuzz {
namespace {

struct CatalogueApp {
  const char* name;
  std::vector<std::string> shares;
};

// Applications an input can put on the appliance: the three with special nodes, near misses
// of their names, and ordinary ones.
const CatalogueApp kCatalogue[] = {
    {"photo", {"photo", "web"}},
    {"surveillance", {"surveillance"}},
    {"mysql", {}},
    {"notes", {"homes"}},
    {"Photo", {"photo"}},
    {"mysqlx", {"web", "video", "homes"}},
    {"Gardeon", {"video"}},
    {"MariaDB", {}},
};
const char* const kShares[] = {"photo", "web", "surveillance", "homes", "video"};

// md5-crypt of "fuzz-pass": cheap enough to check on every run.
constexpr char kPasswordHash[] = "$1$fz$odwYuIpoLoPn0nURfwdiW/";

}  // namespace

appliance::State DecodeAppliance(const uint8_t* b, RootSwitches* root) {
  appliance::State state;
  for (size_t i = 0; i < sizeof kCatalogue / sizeof kCatalogue[0]; ++i) {
    if ((b[1] >> i & 1) == 0) continue;
    appliance::App app;
    app.name = kCatalogue[i].name;
    app.installed = (b[2] >> i & 1) == 0;
    app.backup = (b[3] >> i & 1) == 0;
    app.shares = kCatalogue[i].shares;
    state.apps.push_back(std::move(app));
  }
  for (size_t i = 0; i < 5; ++i)
    if (b[4] >> i & 1) state.shares.insert(kShares[i]);
  state.faults.app_list = b[4] >> 5 & 1;
  state.faults.replace_on_fill = b[4] >> 6 & 1;
  if (b[4] >> 7 & 1) state.faults.share_test.insert("web");
  state.faults.alloc_fail_at = b[5] & 3;
  if (b[5] >> 2 & 1) state.faults.app_share_get.insert("notes");
  root->mariadb_enabled = b[5] >> 3 & 1;
  root->gardeon_enabled = b[5] >> 4 & 1;
  root->icons = (b[5] >> 5 & 1) == 0;
  root->fallback_icon = (b[5] >> 6 & 1) == 0;
  if (b[5] >> 7 & 1) state.mysql_password_hash = kPasswordHash;
  state.mysql_volume_check = static_cast<int8_t>(b[6]);
  // Only the volume check's sign matters, so its two low bits also say whether a fill that
  // succeeds leaves no list (the application list; the share list of "notes").
  state.faults.app_list_null = b[6] & 1;
  if (b[6] >> 1 & 1) state.faults.app_share_get_null.insert("notes");
  state.surveillance_version_check = static_cast<int8_t>(b[7]);
  return state;
}

}  // namespace kova::fuzz
