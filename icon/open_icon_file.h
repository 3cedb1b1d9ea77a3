// Opening an icon file before it is sent: what the module is willing to hand over.
#pragma once

namespace appbackup {

// The backup service's icon cache. What it holds comes from backups, so below it nothing is
// followed through a link; above it, and in the web interface's own folders, links are the
// appliance's own.
constexpr char kIconCacheRoot[] = "/var/cache/kova/backup/icon/";

// Opens `path` for reading when it is a regular file that the process may read, without ever
// waiting on what it finds (a FIFO or a device is opened non-blocking and then refused). Below
// kIconCacheRoot no component may be a link, nor "..". Gives the descriptor (close-on-exec),
// or -1 when the file is refused: a refused file counts as unreadable.
int OpenIconFile(const char* path);

}  // namespace appbackup
