#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "appliance/io/read_file.h"
#include "appliance/state/appliance_state.h"
#include "platform/package_tool.h"

namespace {

// How long a lock that another process holds is waited for: KOVA_LOCK_WAIT_MS milliseconds
// (a whole number), else two seconds.
long LockWaitMs() {
  const char* text = std::getenv("KOVA_LOCK_WAIT_MS");
  if (text == nullptr || *text == '\0') return 2000;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  return *end == '\0' && ms >= 0 ? ms : 2000;
}

long long NowUs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// Tries the shared lock every millisecond until it is had or the wait is over. A writer that
// takes the lock again soon after it lets go leaves only short gaps; tried more rarely, a
// reader would miss them all and give up while the file is rewritten under the lock.
int LockShared(int fd) {
  constexpr long long kPauseUs = 1000;
  const long long deadline = NowUs() + LockWaitMs() * 1000LL;
  for (;;) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    const long long left_us = deadline - NowUs();
    if (left_us <= 0) return -1;
    usleep(static_cast<useconds_t>(left_us < kPauseUs ? left_us : kPauseUs));
  }
}

}  // namespace

namespace KOVAPackageTool {

// A shared lock on the file, so readers never wait for one another; the flag is not used. The
// handle is the open descriptor, or -1 when the file cannot be opened or the lock is not had
// within the wait (LockWaitMs). Only a regular file is opened, as the download opens it
// (kova::appliance::FileKind::kRegularOnly): a FIFO or a device put where a file was expected
// is neither opened nor waited on.
int PMSLockFile(const char* path, bool flag) {
  (void)flag;
  ++kova::appliance::Calls().locks;
  if (path == nullptr) return -1;
  kova::appliance::Trace("PMSLockFile", path);
  kova::appliance::RunLockHook(path);
  kova::appliance::Descriptor file;
  if (!kova::appliance::OpenForReading(path, kova::appliance::FileKind::kRegularOnly, &file,
                                       nullptr)
           .ok() ||
      LockShared(file.fd()) != 0)
    return -1;
  return file.Release();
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
