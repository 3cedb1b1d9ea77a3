#include "appliance/rootfs/appliance_root.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "appliance/io/descriptor.h"

namespace kova::appliance {
namespace {

// The fixed trees, each below the top folder that the overlay covers.
struct Tree {
  const char* top;   // covered by an overlay so that the mount point can exist
  const char* path;  // shown from the appliance root
};
constexpr Tree kTrees[] = {
    {"/usr", "/usr/kova"},
    {"/var", "/var/packages"},
    {"/var", "/var/cache/kova"},
};

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

bool WriteFile(const char* path, const std::string& text) {
  const Descriptor file(open(path, O_WRONLY | O_CLOEXEC));
  return file.IsOpen() &&
         write(file.fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnterNamespace(std::string* error) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return Fail(error, "cannot enter a private mount namespace");
    return true;
  }
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return Fail(error, "cannot enter a user and mount namespace");
  // Map ourselves to root inside, so that mounts are allowed; files keep their owners.
  WriteFile("/proc/self/setgroups", "deny");
  if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return Fail(error, "cannot map the user into its namespace");
  return true;
}

}  // namespace

bool EnterApplianceRoot(const std::string& dir, std::string* error) {
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr || !IsDirectory(real)) {
    *error = "appliance root " + dir + ": not a folder";
    return false;
  }
  const std::string root = real;
  if (!EnterNamespace(error)) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Fail(error, "cannot make the mounts private");

  // A scratch tmpfs holds the empty mount points that the overlays add to /usr and /var.
  char scratch[] = "/tmp/kova-root-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return Fail(error, "cannot make a scratch folder");
  bool ok = mount("tmpfs", scratch, "tmpfs", 0, "mode=0755") == 0;
  if (!ok) {
    Fail(error, "cannot mount a scratch tmpfs");
    rmdir(scratch);
    return false;
  }
  for (const Tree& tree : kTrees) {
    if (!MakeDirs(std::string(scratch) + tree.path)) {
      ok = Fail(error, std::string("cannot prepare ") + tree.path);
      break;
    }
  }
  for (const char* top : {"/usr", "/var"}) {
    if (!ok) break;
    std::string options = std::string("lowerdir=") + scratch + top + ":" + top;
    if (mount("overlay", top, "overlay", MS_RDONLY, options.c_str()) != 0)
      ok = Fail(error, std::string("cannot lay an overlay over ") + top);
  }
  for (const Tree& tree : kTrees) {
    if (!ok) break;
    std::string source = root + tree.path;
    if (!IsDirectory(source)) continue;  // stays an empty folder
    if (mount(source.c_str(), tree.path, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, tree.path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      ok = Fail(error, std::string("cannot show ") + source + " at " + tree.path);
  }
  // The overlays hold on to the scratch layer; its own mount point is no longer needed.
  umount2(scratch, MNT_DETACH);
  rmdir(scratch);
  return ok;
}

}  // namespace kova::appliance
