// One open descriptor of the module's, closed when its owner goes out of scope.
#pragma once

#include <unistd.h>

namespace appbackup {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  const int fd_;
};

}  // namespace appbackup
