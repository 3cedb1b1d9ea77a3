// The numbers by which the module reports a failure: the error codes that reach the client
// through SetError, and the log lines of the two list methods, "app_list:LINE message" at
// LOG_ERR. The line numbers are fixed, not where the lines stand in any source: they are part
// of the log format that integrators search for, so they never move with the code.
#pragma once

namespace appbackup {

// ---- error codes ----
constexpr int kErrorInvalidParam = 120;          // a check: a parameter missing or of a wrong type
constexpr int kErrorAppList = 4401;              // backup list: the application list cannot be had
constexpr int kErrorSurveillanceVersion = 4480;  // surveillance_check: the version check fails
constexpr int kErrorPasswordNotSet = 4482;       // mysql_check: the password is not taken
constexpr int kErrorGardeonEnabled = 4483;       // restore surveillance_check: package enabled
constexpr int kErrorMariaDbNotEnabled = 4484;    // mysql_check: the package is not enabled
constexpr int kErrorMysqlVolume = 4485;          // mysql_check: the volume check fails

// ---- log lines ----
constexpr char kLogSource[] = "app_list";
constexpr int kLogAppListAlloc = 229;    // the application list cannot be allocated
constexpr int kLogShareListAlloc = 233;  // a share list cannot be allocated
constexpr int kLogAppListCall = 237;     // KOVABackupAppList fails or leaves no list
constexpr int kLogShareGetCall = 249;    // KOVABackupAppShareGet fails or leaves no list
constexpr int kLogShareMissing = 256;    // a shared folder is missing or its test fails
constexpr int kLogAppListType = 313;     // the restore list's "app_list" is not an array

}  // namespace appbackup
