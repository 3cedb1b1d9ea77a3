// The method table and the check table: one row per method, read by the host.
#include "module/api_tables.h"

#include "module/handlers.h"

using namespace appbackup;

namespace {
constexpr const char kApp[] = "KOVA.Backup.App";
constexpr const char kBackup[] = "KOVA.Backup.App.Backup";
constexpr const char kRestore[] = "KOVA.Backup.App.Restore";
}  // namespace

extern "C" {

// clang-format off
// Which handler serves each method. No row marks the end: the host knows there are seven.
const APIMethodEntry gTable[] = {
//   api       version  method                handler
    {kApp,     1,       "get_icon",           AppGetIcon_v1},
    {kBackup,  1,       "list",               AppBkpList_v1},
    {kBackup,  1,       "mysql_check",        AppBkpMysqlCheck_v1},
    {kBackup,  1,       "surveillance_check", AppBackupSurveillanceCheck_v1},
    {kRestore, 1,       "list",               AppRestoreList_v1},
    {kRestore, 1,       "mysql_check",        AppBkpMysqlCheck_v1},  // one handler, both sides
    {kRestore, 1,       "surveillance_check", AppRestoreSurveillanceCheck_v1},
};

// Which check runs before each handler; the two reserved words are the host's and stay 0.
// The all-zero row ends the table.
const APICheckEntry gCheckTable[] = {
//   api       version  method                check                                reserved
    {kApp,     1,       "get_icon",           AppGetIconParamCheck_v1,             0, 0},
    {kBackup,  1,       "mysql_check",        AppBkpMysqlParamCheck_v1,            0, 0},
    {kBackup,  1,       "surveillance_check", AppBackupSurveillanceParamCheck_v1,  0, 0},
    {kBackup,  1,       "list",               AppBkpListParamCheck_v1,             0, 0},
    {kRestore, 1,       "mysql_check",        AppRestoreMysqlParamCheck_v1,        0, 0},
    {kRestore, 1,       "surveillance_check", AppRestoreSurveillanceParamCheck_v1, 0, 0},
    {kRestore, 1,       "list",               AppRestoreListParamCheck_v1,         0, 0},
    {nullptr,  0,       nullptr,              nullptr,                             0, 0},
};
// clang-format on

const APIMethodEntry* GetAPITable(void) { return gTable; }
const APICheckEntry* GetAPICheckTable(void) { return gCheckTable; }

}  // extern "C"

// The compiler counts the rows: a row too many or too few stops the build here.
static_assert(sizeof(gTable) == kMethodRows * sizeof(APIMethodEntry),
              "gTable must hold exactly kMethodRows method rows, no terminator");
static_assert(sizeof(gCheckTable) == kCheckRows * sizeof(APICheckEntry),
              "gCheckTable must hold exactly kCheckRows rows, the end row included");
