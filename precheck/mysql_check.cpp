// The MariaDB pre-check, before the database package is backed up or restored.
#include <json/json.h>

#include "module/failure_codes.h"
#include "module/handlers.h"
#include "module/json_string.h"
#include "module/param_names.h"
#include "platform/api_request.h"
#include "platform/api_response.h"
#include "platform/backup_service.h"
#include "platform/klib.h"

namespace {

constexpr const char kMariaDbEnabled[] = "/var/packages/MariaDB/enabled";

}  // namespace

// KOVA.Backup.App.Backup and KOVA.Backup.App.Restore, version 1, method "mysql_check".
// Parameters: "mysql_pwd" (string, "" when absent or null), the database password; it is
// handed to the backup service and nowhere else.
// Answer: null on success.
// Errors: 4484 the MariaDB package is not enabled; 4485 its volume fails the backup
// service's check; 4482 the backup service does not take the password (or it holds a NUL).
void AppBkpMysqlCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  if (KLIBCFileExist(kMariaDbEnabled) == 0) {
    response->SetError(appbackup::kErrorMariaDbNotEnabled, Json::Value());
    return;
  }
  if (KOVABackupMySQLVolumeCheck() < 0) {
    response->SetError(appbackup::kErrorMysqlVolume, Json::Value());
    return;
  }
  int set;
  {
    const Json::Value password =
        request->GetParam(appbackup::kParamMysqlPwd, Json::Value(Json::stringValue));
    // The string content of the value: "" for null, as for an absent password. Cut at a NUL
    // it would be another password, and any other type is none: neither is handed over (the
    // check refuses both already; a framework that skips it gets 4482).
    const bool null = password.type() == Json::nullValue;
    const bool handed = null || (password.isString() && !appbackup::HoldsNul(password));
    set = handed ? MySQLPassSet(null ? "" : password.asCString()) : -1;
  }
  if (set < 0) {
    response->SetError(appbackup::kErrorPasswordNotSet, Json::Value());
    return;
  }
  response->SetSuccess(Json::Value());
}
