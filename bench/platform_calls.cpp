/*
 * Reads request parameters and, for the two lists, queries the installed applications, without
 * building an answer; only the restore check returns something, its verdict. The functions call
 * none of each other and share no state, so each can be timed on its own.
 */
#include "bench/platform_calls.h"

#include <string>

#include <json/json.h>

#include "platform/backup_service.h"
#include "platform/klib.h"

namespace bench {

void BackupListPlatformCalls(const KOVA::APIRequest& request) {
  Json::Value node = request.GetParam("node", Json::Value(Json::stringValue));
  KLIBCSzList* apps = KLIBCSzListAlloc(1024);
  KLIBCSzList* shares = KLIBCSzListAlloc(1024);
  if (apps != nullptr && shares != nullptr && KOVABackupAppList(&apps) >= 0) {
    for (int i = 0; i < apps->nItem; ++i) {
      const char* app = apps->pszItem[i];
      if (KOVABkpIsAppExist(app) == 0) continue;
      // One share list serves every application, so it is emptied before the next application's
      // shares are read.
      KLIBCSzListRemoveAll(shares);
      if (KOVABackupAppShareGet(app, &shares) < 0) continue;
      int exists = 1;
      // Stops at the first share that is missing or cannot be tested: of three shares with the
      // second missing, two are tested.
      for (int j = 0; j < shares->nItem && exists != 0; ++j) {
        if (KLIBShareIsExist(shares->pszItem[j], &exists) < 0) break;
      }
    }
  }
  KLIBCSzListFree(apps);
  KLIBCSzListFree(shares);
}

void RestoreListPlatformCalls(const KOVA::APIRequest& request) {
  Json::Value node = request.GetParam("node", Json::Value(Json::stringValue));
  Json::Value list = request.GetParam("app_list", Json::Value());
  for (const Json::Value& entry : list) {
    const Json::Value& name = entry["name"];
    if (name.isString()) KOVABkpIsAppExist(name.asCString());
  }
}

bool RestoreCheckPlatformCalls(const KOVA::APIRequest& request) {
  auto node = request.GetAndCheckString("node", KOVA::APIRequest::PARAM_REQUIRED, nullptr);
  auto list = request.GetAndCheckUnitArray("app_list", KOVA::APIRequest::PARAM_REQUIRED, nullptr);
  bool valid = !node.IsInvalid() && !list.IsInvalid();
  for (const Json::Value& entry : list.Get()) {
    auto name = KOVA::APIParameterFactoryBasicImpl<std::string>::FromJson(
        entry, "name", KOVA::PARAM_OPTIONAL, nullptr);
    auto shares = KOVA::APIParameterFactory::ArrayFromJson(entry, "depend_shares",
                                                           KOVA::PARAM_OPTIONAL, nullptr);
    // Both reads are made before this line, so an invalid element changes the verdict but does not
    // shorten the work for the rest.
    valid = valid && !name.IsInvalid() && !shares.IsInvalid();
  }
  return valid;
}

}  // namespace bench
