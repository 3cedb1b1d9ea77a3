#include "icon/send_icon_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "icon/icon_file.h"
#include "platform/api_download.h"
#include "platform/package_tool.h"

namespace appbackup {

bool SendIconFile(const char* path, int32_t max_age) {
  KOVA::APIDownload download;
  // The read test is the one the appliance's tools make: with the real user and group ids.
  if (access(path, R_OK) != 0) return false;
  // What lies at the path must also be a file the module hands over (IconFile).
  IconFile passed(path);
  if (!passed.IsOpen()) return false;

  download.SetHeader("Cache-Control", "max-age=" + std::to_string(max_age));
  download.SetMimeType("image/jpeg");
  const int lock = KOVAPackageTool::PMSLockFile(path, false);
  // A file put at the path while the lock was waited for is not the one that passed: nothing
  // has been sent yet, so this call ends as for an unreadable file. The download opens the
  // path itself, and from here on the lock keeps out whoever replaces icons under it.
  if (!IconFile(path).IsSameFileAs(passed)) {
    KOVAPackageTool::PMSUnlockFile(lock);
    return false;
  }
  // Neither the lock nor the sending is checked: once the file passed, this request is over
  // whatever they achieved.
  download.Output(path);
  KOVAPackageTool::PMSUnlockFile(lock);
  exit(0);
}

}  // namespace appbackup
