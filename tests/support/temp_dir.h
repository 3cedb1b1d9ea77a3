// A temporary folder for one test, removed with everything in it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kova::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` to path()/relative with the given mode, making the folders on the way;
  // returns the file's full path. A file that cannot be written fails the test.
  std::string Write(const std::string& relative, const std::string& bytes,
                    mode_t mode = 0644) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace kova::testing
