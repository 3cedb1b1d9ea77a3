#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "appliance/state/appliance_state.h"
#include "platform/package_tool.h"

namespace KOVAPackageTool {

// A shared lock on the file, so readers never wait for one another; the flag is not used. The
// handle is the open descriptor, or -1 when the file cannot be opened or locked. The file is
// opened non-blocking: a FIFO put where a file was expected must not hold the caller.
int PMSLockFile(const char* path, bool flag) {
  (void)flag;
  ++kova::appliance::Calls().locks;
  if (path == nullptr) return -1;
  kova::appliance::Trace("PMSLockFile", path);
  kova::appliance::RunLockHook(path);
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = flock(fd, LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void PMSUnlockFile(int handle) {
  ++kova::appliance::Calls().unlocks;
  if (kova::appliance::Tracing())
    kova::appliance::Trace("PMSUnlockFile", std::to_string(handle));
  if (handle < 0) return;
  flock(handle, LOCK_UN);
  close(handle);
}

}  // namespace KOVAPackageTool
