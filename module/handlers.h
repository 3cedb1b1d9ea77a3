// The six request handlers that the method table names, and the seven parameter checks that
// the check table names. Handlers are exported with C++ linkage; the checks stay inside the
// module.
#pragma once

#include "module/export.h"

namespace KOVA {
class APIRequest;
class APIResponse;
}  // namespace KOVA

APPBACKUP_EXPORT void AppGetIcon_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
APPBACKUP_EXPORT void AppBkpList_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
APPBACKUP_EXPORT void AppBkpMysqlCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
APPBACKUP_EXPORT void AppBackupSurveillanceCheck_v1(KOVA::APIRequest* request,
                                                    KOVA::APIResponse* response);
APPBACKUP_EXPORT void AppRestoreList_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
APPBACKUP_EXPORT void AppRestoreSurveillanceCheck_v1(KOVA::APIRequest* request,
                                                     KOVA::APIResponse* response);

namespace appbackup {

// Each returns true to let the request through; false after setting error 120 with the
// detail {"name": parameter, "reason": "required" | "type"}.
bool AppGetIconParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppBkpListParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppBkpMysqlParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppBackupSurveillanceParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppRestoreListParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppRestoreMysqlParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);
bool AppRestoreSurveillanceParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response);

}  // namespace appbackup
