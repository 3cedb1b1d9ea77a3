// The surveillance pre-checks, before the surveillance package is backed up or restored.
#include <json/json.h>

#include "module/failure_codes.h"
#include "module/handlers.h"
#include "platform/api_request.h"
#include "platform/api_response.h"
#include "platform/backup_service.h"
#include "platform/klib.h"

namespace {

constexpr const char kGardeonEnabled[] = "/var/packages/Gardeon/enabled";

}  // namespace

// KOVA.Backup.App.Backup, version 1, method "surveillance_check".
// Parameters: none.
// Answer: null on success.
// Errors: 4480 the surveillance package fails the backup service's version check.
void AppBackupSurveillanceCheck_v1(KOVA::APIRequest*, KOVA::APIResponse* response) {
  if (KOVABackupSurveillanceVersionCheck() == 0) {
    response->SetError(appbackup::kErrorSurveillanceVersion, Json::Value());
    return;
  }
  response->SetSuccess(Json::Value());
}

// KOVA.Backup.App.Restore, version 1, method "surveillance_check".
// Parameters: none.
// Answer: null on success.
// Errors: 4480 the surveillance package fails the backup service's version check; 4483 the
// package is enabled, so it cannot be restored over.
void AppRestoreSurveillanceCheck_v1(KOVA::APIRequest*, KOVA::APIResponse* response) {
  if (KOVABackupSurveillanceVersionCheck() == 0) {
    response->SetError(appbackup::kErrorSurveillanceVersion, Json::Value());
    return;
  }
  if (KLIBCFileExist(kGardeonEnabled) != 0) {
    response->SetError(appbackup::kErrorGardeonEnabled, Json::Value());
    return;
  }
  response->SetSuccess(Json::Value());
}
