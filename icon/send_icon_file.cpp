#include "icon/send_icon_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/api_download.h"
#include "platform/package_tool.h"

namespace appbackup {

bool SendIconFile(const char* path, int32_t max_age, IconOrigin origin) {
  KOVA::APIDownload download;
  // The read test is the one the appliance's tools make: with the real user and group ids.
  // Both tests come before anything is set, so a refused file leaves the download untouched.
  if (access(path, R_OK) != 0 || !IsSendableIcon(path, origin)) return false;

  download.SetHeader("Cache-Control", "max-age=" + std::to_string(max_age));
  download.SetMimeType("image/jpeg");
  // Neither the lock nor the sending is checked: once the file passed, this request is over
  // whatever they achieved. Whoever replaces icons under the lock has done so by the time it
  // is held, and the download opens the path itself: the icon sent is the one there then.
  const int lock = KOVAPackageTool::PMSLockFile(path, false);
  download.Output(path);
  KOVAPackageTool::PMSUnlockFile(lock);
  exit(0);
}

}  // namespace appbackup
