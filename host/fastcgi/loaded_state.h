// What the persistent mode loads once and its workers inherit: the module, and the appliance
// state, loaded again when its file changes.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "host/dispatch/module_loader.h"

namespace kova::host {

// What the appliance state was loaded from, so that a change to the file is seen at the next
// request, as the CGI mode sees it: the file's identity, size and time of change.
struct StateStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed = {0, 0};

  bool operator==(const StateStamp& other) const;
};

struct Loaded {
  std::string root;  // $KOVA_APPLIANCE_ROOT; empty: an appliance with no applications
  StateStamp stamp;
  bool state_ok = true;
  bool module_ok = false;
  LoadedModule module;

  // Loads the state when its file differs from the one loaded last (or never was).
  void RefreshState(bool first);
};

}  // namespace kova::host
