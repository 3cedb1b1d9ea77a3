#include "appliance/io/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kova::appliance {
namespace {

// Owns one open descriptor and closes it when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

ReadResult Failed(ReadFailure failure) { return {failure, errno}; }

}  // namespace

ReadResult ReadToEnd(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return Failed(ReadFailure::kRead);
      continue;
    }
    if (n < 0) return Failed(ReadFailure::kRead);
    if (n == 0) return {};
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (kind == FileKind::kRegularOnly) flags |= O_NONBLOCK | O_NOCTTY;
  OpenFile file(open(path.c_str(), flags));
  if (file.fd() < 0) return Failed(ReadFailure::kOpen);
  if (kind == FileKind::kRegularOnly) {
    struct stat status;
    if (fstat(file.fd(), &status) != 0) return Failed(ReadFailure::kNotRegular);
    if (!S_ISREG(status.st_mode)) return {ReadFailure::kNotRegular, 0};
  }
  return ReadToEnd(file.fd(), bytes);
}

}  // namespace kova::appliance
