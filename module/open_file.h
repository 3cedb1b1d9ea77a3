// One open descriptor, closed when its owner goes out of scope. Header-only, so that the
// module and the programs around it share it without a library.
#pragma once

#include <unistd.h>

namespace appbackup {

class OpenFile {
 public:
  explicit OpenFile(int fd = -1) : fd_(fd) {}
  ~OpenFile() { Reset(-1); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept : fd_(other.Release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Takes `fd` in place of the descriptor held so far, which is closed.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over to the caller, who closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace appbackup
