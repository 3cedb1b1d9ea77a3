#include "appliance/io/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace kova::appliance {
namespace {

// Call it straight after the failing call, before anything else can change errno.
ReadResult Failed(ReadFailure failure) { return {failure, errno}; }

// The kernel's default lease-break-time (/proc/sys/fs/lease-break-time): how long a lease's
// holder is given to let go before the kernel takes the lease away.
constexpr long long kLeaseBreakMs = 45000;

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Opens `path` non-blocking, so that a FIFO put there after the look is not waited on. On a
// file that another process holds a lease on, the open fails with EWOULDBLOCK and the holder
// is told to let go: the open is tried again every millisecond until it can be had, at most
// for the lease-break-time, by the end of which the kernel has taken the lease away itself.
int OpenNonBlocking(const std::string& path) {
  const long long deadline = NowMs() + kLeaseBreakMs;
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EWOULDBLOCK || NowMs() >= deadline) return fd;
    usleep(1000);
  }
}

}  // namespace

ReadResult ReadToEnd(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {fd, POLLIN, 0};
      // An interrupted poll is no failure; the loop just tries the read again.
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return Failed(ReadFailure::kRead);
      continue;
    }
    if (n < 0) return Failed(ReadFailure::kRead);
    if (n == 0) return {};
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

ReadResult ReadUpTo(int fd, char* buffer, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = read(fd, buffer + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN fails here too, as this loop has no poll to wait with.
    if (n < 0) return Failed(ReadFailure::kRead);
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return {};
}

ReadResult OpenForReading(const std::string& path, FileKind kind, Descriptor* file,
                          uint64_t* size) {
  struct stat status;
  if (kind == FileKind::kRegularOnly) {
    // What the path names is looked at through an O_PATH descriptor, which opens nothing, and
    // only a regular file is then opened; it must be the file looked at.
    struct stat looked;
    {
      const Descriptor place(open(path.c_str(), O_PATH | O_CLOEXEC));
      if (!place.IsOpen()) return Failed(ReadFailure::kOpen);
      if (fstat(place.fd(), &looked) != 0) return Failed(ReadFailure::kNotRegular);
    }
    if (!S_ISREG(looked.st_mode)) return {ReadFailure::kNotRegular, 0};
    file->Reset(OpenNonBlocking(path));
    if (!file->IsOpen()) return Failed(ReadFailure::kOpen);
    if (fstat(file->fd(), &status) != 0) return Failed(ReadFailure::kNotRegular);
    if (status.st_dev != looked.st_dev || status.st_ino != looked.st_ino) {
      file->Reset(-1);
      return {ReadFailure::kNotRegular, 0};
    }
  } else {
    file->Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file->IsOpen()) return Failed(ReadFailure::kOpen);
    if (fstat(file->fd(), &status) != 0) return Failed(ReadFailure::kNotRegular);
  }
  if (size != nullptr) *size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  return {};
}

ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes) {
  Descriptor file;
  const ReadResult opened = OpenForReading(path, kind, &file, nullptr);
  if (!opened.ok()) return opened;
  return ReadToEnd(file.fd(), bytes);
}

}  // namespace kova::appliance
