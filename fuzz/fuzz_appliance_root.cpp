#include "fuzz/fuzz_appliance_root.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "appliance/rootfs/appliance_root.h"

namespace kova::fuzz {
namespace {

constexpr char kWebman[] = "usr/kova/kovaman";
constexpr char kBackupCache[] = "var/cache/kova/backup";
constexpr char kFallback[] = "usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png";
constexpr char kMariadbMarker[] = "var/packages/MariaDB/enabled";
constexpr char kGardeonMarker[] = "var/packages/Gardeon/enabled";

// Files a request may get, each with contents of its own.
constexpr const char* kIcons[] = {
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_MariaDB.png",
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Vistrel.png",
    kFallback,
    "var/cache/kova/backup/icon/notes/default.png",
    "var/cache/kova/backup/icon/notes/1.0.png",
    "var/cache/kova/backup/icon/Gardeon/2.1.png",
    "var/cache/kova/backup/icon/photo/default.png",
    "var/cache/kova/backup/icon/.../default.png",
    "var/cache/kova/backup/icon/x.png",
};

// Files beside the icons that no request may ever get.
constexpr const char* kDecoys[] = {
    "usr/kova/kovaman/webman/secret.png",
    "usr/kova/kovaman/webman/modules/ConfigBackup/secret.png",
    "var/cache/kova/backup/secret.png",
    "var/cache/kova/secret.png",
    "var/packages/MariaDB/secret.png",
    "var/packages/secret.png",
};

// What the backup service's cache may hold besides icons, from a backup: links out of an
// icon's folder (to a decoy), a FIFO, folders where files are expected; none may ever be sent,
// and nothing may wait on them. And links that are followed: an application folder linked to
// another one of the cache, an icon linked to another of its own folder; what they lead to is
// an icon.
struct HostileEntry {
  const char* path;
  enum { kLink, kFifo, kFolder } kind;
  const char* target;  // for a link
};
constexpr HostileEntry kHostile[] = {
    {"var/cache/kova/backup/icon/linked/default.png", HostileEntry::kLink, "../../secret.png"},
    {"var/cache/kova/backup/icon/notes/2.0.png", HostileEntry::kLink, "../../../secret.png"},
    {"var/cache/kova/backup/icon/notes/3.0.png", HostileEntry::kLink, "1.0.png"},
    {"var/cache/kova/backup/icon/kept", HostileEntry::kLink, "notes"},
    {"var/cache/kova/backup/icon/fifo/default.png", HostileEntry::kFifo, nullptr},
    {"var/cache/kova/backup/icon/folder/default.png", HostileEntry::kFolder, nullptr},
    {"usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Gardeon.png", HostileEntry::kFolder,
     nullptr},
};

std::string ContentsFor(const std::string& relative) {
  // A PNG signature first, so the bytes look like what they stand for.
  return std::string("\x89PNG\r\n\x1a\n", 8) + relative + "\n";
}

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// Hides a file or folder under the name PATH.off, or brings it back.
void Show(const std::string& path, bool shown) {
  const std::string hidden = path + ".off";
  if (shown) {
    rename(hidden.c_str(), path.c_str());
  } else {
    rename(path.c_str(), hidden.c_str());
  }
}

}  // namespace

bool FuzzApplianceRoot::Enter(std::string* error) {
  char dir[] = "/tmp/kova-fuzz-root-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    *error = "cannot make a folder for the appliance root";
    return false;
  }
  dir_ = dir;
  for (const char* icon : kIcons) {
    icon_contents_.push_back(ContentsFor(icon));
    WriteFile(dir_ + "/" + icon, icon_contents_.back());
  }
  for (const char* decoy : kDecoys) WriteFile(dir_ + "/" + decoy, "decoy " + std::string(decoy));
  for (const HostileEntry& entry : kHostile) {
    const std::filesystem::path at = dir_ + "/" + entry.path;
    std::filesystem::create_directories(at.parent_path());
    std::error_code ignored;
    switch (entry.kind) {
      case HostileEntry::kLink:
        std::filesystem::create_symlink(entry.target, at, ignored);
        break;
      case HostileEntry::kFifo:
        mkfifo(at.c_str(), 0644);
        break;
      case HostileEntry::kFolder:
        std::filesystem::create_directories(at / "inside", ignored);
        break;
    }
  }
  std::filesystem::create_directories(dir_ + "/var/packages/Gardeon");
  current_ = RootSwitches();
  return appliance::EnterApplianceRoot(dir_, error);
}

void FuzzApplianceRoot::Remove() {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  dir_.clear();
}

// The root's trees are bind mounts of its folders, so a change made through the folder's own
// path shows at the fixed paths at once.
void FuzzApplianceRoot::SetPresent(const std::string& relative, bool present) {
  const std::string on = dir_ + "/" + relative;
  if (present) {
    WriteFile(on, "");
  } else {
    unlink(on.c_str());
  }
}

void FuzzApplianceRoot::Apply(const RootSwitches& wanted) {
  if (dir_.empty()) return;
  // The fallback icon lies inside the icon trees, so it is switched only while they are shown.
  auto switch_fallback = [&] {
    if (wanted.fallback_icon == current_.fallback_icon) return;
    Show(dir_ + "/" + kFallback, wanted.fallback_icon);
    current_.fallback_icon = wanted.fallback_icon;
  };
  if (current_.icons) switch_fallback();
  if (wanted.icons != current_.icons) {
    for (const char* tree : {kWebman, kBackupCache}) Show(dir_ + "/" + tree, wanted.icons);
    current_.icons = wanted.icons;
  }
  if (current_.icons) switch_fallback();
  if (wanted.mariadb_enabled != current_.mariadb_enabled) {
    SetPresent(kMariadbMarker, wanted.mariadb_enabled);
    current_.mariadb_enabled = wanted.mariadb_enabled;
  }
  if (wanted.gardeon_enabled != current_.gardeon_enabled) {
    SetPresent(kGardeonMarker, wanted.gardeon_enabled);
    current_.gardeon_enabled = wanted.gardeon_enabled;
  }
}

bool FuzzApplianceRoot::IsIconFile(const std::string& bytes) const {
  return std::find(icon_contents_.begin(), icon_contents_.end(), bytes) != icon_contents_.end();
}

}  // namespace kova::fuzz
