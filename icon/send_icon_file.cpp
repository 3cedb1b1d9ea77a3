#include "icon/send_icon_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/api_download.h"
#include "platform/package_tool.h"

namespace appbackup {

bool SendIconFile(const char* path, int32_t max_age) {
  KOVA::APIDownload download;
  if (access(path, R_OK) != 0) return false;

  download.SetHeader("Cache-Control", "max-age=" + std::to_string(max_age));
  download.SetMimeType("image/jpeg");
  const int lock = KOVAPackageTool::PMSLockFile(path, false);
  // Neither the lock nor the sending is checked: once the file passed the read test, this
  // request is over whatever they achieved.
  download.Output(path);
  KOVAPackageTool::PMSUnlockFile(lock);
  exit(0);
}

}  // namespace appbackup
