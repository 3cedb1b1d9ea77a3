#include "icon/send_icon_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "icon/open_icon_file.h"
#include "platform/api_download.h"
#include "platform/package_tool.h"

namespace appbackup {

bool SendIconFile(const char* path, int32_t max_age) {
  KOVA::APIDownload download;
  const int fd = OpenIconFile(path);
  if (fd < 0) return false;

  download.SetHeader("Cache-Control", "max-age=" + std::to_string(max_age));
  download.SetMimeType("image/jpeg");
  // The lock is taken on the path, as the package manager knows the file; the bytes are read
  // through the descriptor that passed the test, so a file replaced at the path after the test
  // (by a link, a FIFO, another file) is never what is sent.
  const int lock = KOVAPackageTool::PMSLockFile(path, false);
  // Neither the lock nor the sending is checked: once the file passed the test, this request
  // is over whatever they achieved.
  download.Output("/proc/self/fd/" + std::to_string(fd));
  KOVAPackageTool::PMSUnlockFile(lock);
  exit(0);
}

}  // namespace appbackup
