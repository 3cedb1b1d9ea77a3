#include <string>
#include <string_view>
#include <vector>

#include "appliance/klib/list_fill.h"
#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

extern "C" {

// The applications with backup true, in state order, appended to the caller's list.
int KOVABackupAppList(KLIBCSzList** list) {
  using namespace kova;
  ++appliance::Calls().app_list_calls;
  appliance::Trace("KOVABackupAppList");
  const appliance::State& state = appliance::Peek();
  if (state.faults.app_list) return -1;
  if (state.faults.app_list_null) return klib::LeaveListNull(list);
  size_t count = 0;
  for (const appliance::App& app : state.apps) count += app.backup ? 1 : 0;
  auto it = state.apps.begin();
  auto next = [&]() -> const std::string& {
    while (!it->backup) ++it;
    return (it++)->name;
  };
  return klib::AppendToList(list, count, next) < 0 ? -1 : 0;
}

// The shares of the first entry named `app`, appended to the caller's list; none for a name
// that no entry has.
int KOVABackupAppShareGet(const char* app, KLIBCSzList** list) {
  using namespace kova;
  ++appliance::Calls().share_get_calls;
  if (appliance::Tracing())
    appliance::Trace("KOVABackupAppShareGet", app != nullptr ? app : "");
  const appliance::Faults& faults = appliance::Peek().faults;
  if (app == nullptr) return -1;
  const std::string_view name(app);
  if (faults.app_share_get.find(name) != faults.app_share_get.end()) return -1;
  if (faults.app_share_get_null.find(name) != faults.app_share_get_null.end())
    return klib::LeaveListNull(list);
  const appliance::App* entry = appliance::FindApp(name);
  static const std::vector<std::string> kNone;
  return klib::AppendToList(list, entry != nullptr ? entry->shares : kNone) < 0 ? -1 : 0;
}

// 1 when the first entry named `app` is installed.
int KOVABkpIsAppExist(const char* app) {
  using namespace kova;
  ++appliance::Calls().app_exist_calls;
  if (appliance::Tracing()) appliance::Trace("KOVABkpIsAppExist", app != nullptr ? app : "");
  if (app == nullptr) return 0;
  const appliance::App* entry = appliance::FindApp(app);
  return entry != nullptr && entry->installed ? 1 : 0;
}

}  // extern "C"
