/*
 * Gives a test a uniquely named folder that lives as long as its object, plus helpers to fill it
 * and to read files back.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "appliance/io/write_all.h"

namespace kova::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = pattern;
  // Open to read for every user, like the appliance's own folders.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes,
                           mode_t mode) const {
  // Joined as text: a `relative` starting with '/' still lands inside the folder.
  const std::filesystem::path file = path_ + "/" + relative;
  // Not checked here: without its folder the open below fails and reports it.
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // Created writable for the owner; the chmod after writing sets the exact mode, even 0000,
  // whatever the umask.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << file.string() << ": " << std::strerror(errno);
  } else {
    if (!kova::appliance::WriteAll(fd, bytes)) ADD_FAILURE() << file.string() << ": write failed";
    close(fd);
    chmod(file.c_str(), mode);
  }
  return file.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace kova::testing
