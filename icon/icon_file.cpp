#include "icon/icon_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace appbackup {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens `name` below `dir` (or an absolute path, with AT_FDCWD) and keeps it only when it is
// a regular file, whose status it leaves in `*status`.
OpenFile OpenRegular(int dir, const char* name, int extra_flags, struct stat* status) {
  OpenFile file(openat(dir, name, kReadFlags | extra_flags));
  if (file.IsOpen() && (fstat(file.fd(), status) != 0 || !S_ISREG(status->st_mode)))
    file.Reset(-1);
  return file;
}

// Walks `rest`, a path below the cache root, one folder at a time, so that no link and no
// ".." inside the cache is followed, and opens its last component.
OpenFile OpenBelowCache(const std::string& rest, struct stat* status) {
  OpenFile dir(open(kIconCacheRoot, O_PATH | O_DIRECTORY | O_CLOEXEC));
  size_t start = 0;
  for (size_t slash; dir.IsOpen() && (slash = rest.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const std::string name = rest.substr(start, slash - start);
    if (name.empty()) continue;  // "a//b" names the folder "a" once
    dir.Reset(name == ".." ? -1
                           : openat(dir.fd(), name.c_str(),
                                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!dir.IsOpen()) return OpenFile();
  // A last component of ".." or "" opens a folder, which is refused as not regular.
  return OpenRegular(dir.fd(), rest.c_str() + start, O_NOFOLLOW, status);
}

}  // namespace

IconFile::IconFile(const char* path) {
  const size_t root_length = sizeof kIconCacheRoot - 1;
  struct stat status;
  file_ = std::strncmp(path, kIconCacheRoot, root_length) == 0
              ? OpenBelowCache(path + root_length, &status)
              : OpenRegular(AT_FDCWD, path, 0, &status);
  if (!file_.IsOpen()) return;
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

bool IconFile::IsSameFileAs(const IconFile& other) const {
  return IsOpen() && other.IsOpen() && device_ == other.device_ && inode_ == other.inode_;
}

}  // namespace appbackup
