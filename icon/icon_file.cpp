#include "icon/icon_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "module/open_file.h"

namespace appbackup {
namespace {

// As many links in a row as POSIX promises to resolve (_POSIX_SYMLOOP_MAX).
constexpr int kMaxInFolderLinks = 8;

// The entry of a link's own folder that the link's target names: the target less any leading
// "./", when that is one name other than "." and ".."; else "", which names nothing.
std::string NameInSameFolder(std::string target) {
  while (target.rfind("./", 0) == 0) target.erase(0, target.find_first_not_of('/', 1));
  const bool one_name = target.find('/') == std::string::npos && target != "." && target != "..";
  return one_name ? target : std::string();
}

// Whether `name` in the folder `dir` is a regular file, or a link to another name of the same
// folder that is one (a few links in a row at most). Only looked at: nothing is opened.
bool IsRegularInFolder(int dir, std::string name) {
  for (int links = 0; links <= kMaxInFolderLinks; ++links) {
    struct stat status;
    if (fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISREG(status.st_mode)) return true;
    if (!S_ISLNK(status.st_mode)) return false;
    char target[NAME_MAX + 1];
    const ssize_t length = readlinkat(dir, name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return false;
    name = NameInSameFolder(std::string(target, static_cast<size_t>(length)));
    if (name.empty()) return false;
  }
  return false;
}

// The cached icon: its folder as the path names it, links included, then its last component
// in that folder. The folder is opened with O_PATH, which reads nothing of it.
bool IsRegularCachedIcon(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return IsRegularInFolder(AT_FDCWD, path);
  const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
  const OpenFile dir(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return dir.IsOpen() && IsRegularInFolder(dir.fd(), slash + 1);
}

bool IsRegularFile(const char* path) {
  struct stat status;
  return fstatat(AT_FDCWD, path, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool IsSendableIcon(const char* path, IconOrigin origin) {
  return origin == IconOrigin::kBackupCache ? IsRegularCachedIcon(path) : IsRegularFile(path);
}

}  // namespace appbackup
