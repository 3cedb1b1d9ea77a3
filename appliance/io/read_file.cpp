/*
 * Reads files and descriptors into memory, reporting a failure as the step that failed plus errno.
 * ReadWholeFile opens through OpenForReading and drains the descriptor with ReadToEnd, while its
 * local OpenFile owns the descriptor. ReadUpTo stands apart and fills a fixed buffer.
 */
#include "appliance/io/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>


namespace kova::appliance {
namespace {

// Call it straight after the failing call, before anything else can change errno.
ReadResult Failed(ReadFailure failure) { return {failure, errno}; }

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

ReadResult OpenForReading(const std::string& path, FileKind kind, OpenFile* file,
                          uint64_t* size) {
  int flags = O_RDONLY | O_CLOEXEC;
  // Without O_NONBLOCK, opening a FIFO that has no writer would block before fstat could refuse
  // it.
  if (kind == FileKind::kRegularOnly) flags |= O_NONBLOCK | O_NOCTTY;
  file->Reset(open(path.c_str(), flags));
  if (file->fd() < 0) return Failed(ReadFailure::kOpen);
  struct stat status;
  if (fstat(file->fd(), &status) != 0) return Failed(ReadFailure::kNotRegular);
  // No call failed here, so the error number is 0 and not a stale errno.
  if (kind == FileKind::kRegularOnly && !S_ISREG(status.st_mode))
    return {ReadFailure::kNotRegular, 0};
  if (size != nullptr) *size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  return {};
}

ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes) {
  OpenFile file;
  const ReadResult opened = OpenForReading(path, kind, &file, nullptr);
  if (!opened.ok()) return opened;
  return ReadToEnd(file.fd(), bytes);
}

}  // namespace kova::appliance
