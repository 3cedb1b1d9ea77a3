#include <string>
#include <vector>

#include "appliance/klib/list_fill.h"
#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

namespace {

const kova::appliance::App* FindApp(const char* name) {
  if (name == nullptr) return nullptr;
  for (const kova::appliance::App& app : kova::appliance::Current().apps) {
    if (app.name == name) return &app;
  }
  return nullptr;
}

}  // namespace

extern "C" {

// The applications with backup true, in state order, appended to the caller's list.
int KOVABackupAppList(KLIBCSzList** list) {
  using namespace kova;
  ++appliance::Calls().app_list_calls;
  appliance::Trace("KOVABackupAppList");
  const appliance::State& state = appliance::Current();
  if (state.faults.app_list) return -1;
  std::vector<std::string> names;
  for (const appliance::App& app : state.apps) {
    if (app.backup) names.push_back(app.name);
  }
  return klib::AppendToList(list, names) < 0 ? -1 : 0;
}

// The shares of the first entry named `app`, appended to the caller's list; none for a name
// that no entry has.
int KOVABackupAppShareGet(const char* app, KLIBCSzList** list) {
  using namespace kova;
  ++appliance::Calls().share_get_calls;
  appliance::Trace("KOVABackupAppShareGet", app != nullptr ? app : "");
  if (app == nullptr || appliance::Current().faults.app_share_get.count(app) != 0) return -1;
  const appliance::App* entry = FindApp(app);
  return klib::AppendToList(list, entry != nullptr ? entry->shares : std::vector<std::string>())
                 < 0
             ? -1
             : 0;
}

// 1 when the first entry named `app` is installed.
int KOVABkpIsAppExist(const char* app) {
  using namespace kova;
  ++appliance::Calls().app_exist_calls;
  appliance::Trace("KOVABkpIsAppExist", app != nullptr ? app : "");
  const appliance::App* entry = FindApp(app);
  return entry != nullptr && entry->installed ? 1 : 0;
}

}  // extern "C"
