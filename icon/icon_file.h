// What the module is willing to hand over as an icon, and how it knows the same file again.
#pragma once

#include <sys/types.h>

#include "module/open_file.h"

namespace appbackup {

// The backup service's icon cache. What it holds comes from backups, so below it nothing is
// followed through a link; above it, and in the web interface's own folders, links are the
// appliance's own.
constexpr char kIconCacheRoot[] = "/var/cache/kova/backup/icon/";

// The file at an icon path, opened for reading when it is a regular file that the process may
// read, without ever waiting on what it finds (a FIFO or a device is opened non-blocking and
// then refused). Below kIconCacheRoot no component may be a link, nor "..". A refused file
// counts as unreadable. The descriptor (close-on-exec) is held until the object goes, so the
// file's inode, and with it its number, stays this file's.
class IconFile {
 public:
  explicit IconFile(const char* path);
  IconFile(const IconFile&) = delete;
  IconFile& operator=(const IconFile&) = delete;

  // False when the file was refused.
  bool IsOpen() const { return file_.IsOpen(); }
  // True when both are open and are the same file: the same device and inode.
  bool IsSameFileAs(const IconFile& other) const;

 private:
  OpenFile file_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace appbackup
