// The appliance's backup service library.
#pragma once

#include <string>

#include "platform/klib.h"

extern "C" {

// Fills `*list` with the names of the applications that can be backed up, in backup order.
// May replace the list; negative on failure.
int KOVABackupAppList(KLIBCSzList** list);
// Fills `*list` with the names of the shared folders that `app` uses. May replace the list;
// negative on failure.
int KOVABackupAppShareGet(const char* app, KLIBCSzList** list);
// Zero when application `app` is not installed.
int KOVABkpIsAppExist(const char* app);
// Negative when the database volume fails the backup service's check.
int KOVABackupMySQLVolumeCheck(void);
// Hands the database password to the backup service; negative on failure.
int MySQLPassSet(const char* password);
// Zero when the surveillance package fails the version check.
int KOVABackupSurveillanceVersionCheck(void);

}  // extern "C"

namespace KOVA {
namespace Backup {

// Path of the icon file that the backup service keeps for an application; it need not exist.
std::string KOVAAppBkpIconTmpPathGet(const std::string& name, const std::string& version);

}  // namespace Backup
}  // namespace KOVA
