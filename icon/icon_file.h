// Which files the module hands over as an icon, by where their path came from.
#pragma once

namespace appbackup {

// Where an icon path came from, which decides the links it may go through.
enum class IconOrigin {
  // The web interface's own folders: firmware, whose links are the appliance's own.
  kWebInterface,
  // The backup service's cached icon: its files come from backups, restored ones included.
  kBackupCache,
};

// True when what `path` names is a regular file; anything else (a folder, a FIFO, a device) is
// refused. The file is only looked at, never opened: a device's driver does not see the look,
// and a lease that another process holds on the file is not broken by it. For kBackupCache the
// last component may be a link only to another name in its own folder (a few in a row at
// most); a link that leads anywhere else is refused. The folders on the way are followed as
// they are.
bool IsSendableIcon(const char* path, IconOrigin origin);

}  // namespace appbackup
