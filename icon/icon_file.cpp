#include "icon/icon_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "module/open_file.h"

namespace appbackup {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// As many links in a row as POSIX promises to resolve (_POSIX_SYMLOOP_MAX).
constexpr int kMaxInFolderLinks = 8;

bool IsRegularFile(const OpenFile& file) {
  struct stat status;
  return file.IsOpen() && fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode);
}

// The entry of a link's own folder that the link's target names: the target less any leading
// "./", when that is one name other than "." and ".."; else "", which names nothing.
std::string NameInSameFolder(std::string target) {
  while (target.rfind("./", 0) == 0) target.erase(0, target.find_first_not_of('/', 1));
  const bool one_name = target.find('/') == std::string::npos && target != "." && target != "..";
  return one_name ? target : std::string();
}

// Opens `name` in the folder `dir` without going through a link, except a link to another
// name of the same folder, which is taken in its place.
OpenFile OpenInFolder(int dir, std::string name) {
  for (int links = 0; links <= kMaxInFolderLinks; ++links) {
    OpenFile file(openat(dir, name.c_str(), kReadFlags | O_NOFOLLOW));
    if (file.IsOpen() || errno != ELOOP) return file;
    char target[NAME_MAX + 1];
    const ssize_t length = readlinkat(dir, name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
    name = NameInSameFolder(std::string(target, static_cast<size_t>(length)));
    if (name.empty()) break;
  }
  return OpenFile();
}

// The cached icon: its folder as the path names it, links included, then its last component
// in that folder.
OpenFile OpenCachedIcon(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return OpenInFolder(AT_FDCWD, path);
  const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
  const OpenFile dir(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return OpenFile();
  return OpenInFolder(dir.fd(), slash + 1);
}

}  // namespace

bool IsSendableIcon(const char* path, IconOrigin origin) {
  return IsRegularFile(origin == IconOrigin::kBackupCache ? OpenCachedIcon(path)
                                                          : OpenFile(open(path, kReadFlags)));
}

}  // namespace appbackup
