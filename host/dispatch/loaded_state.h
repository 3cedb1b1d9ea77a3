// What the persistent mode loads once and its workers inherit: the module, and the appliance
// state, loaded again before a request once its file has changed. The look is one stat of the
// file: its identity, size and time of change; a file changed within the last two seconds is
// read again before every request, since a rewrite within the clock's granularity may keep
// both its time and its size. So a request that starts after the file was written, renamed
// into place, removed, or written where a symbolic link in its place leads, is answered from
// the new state, as the CGI mode reads it every time.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "host/dispatch/module_loader.h"

namespace kova::host {

struct Loaded {
  std::string root;  // $KOVA_APPLIANCE_ROOT; empty: an appliance with no applications
  bool state_ok = true;
  bool module_ok = false;
  LoadedModule module;

  // Loads the state, at start-up, once `root` is set.
  void LoadState();
  // Before a request: loads the state again when its file has changed.
  void RefreshState();

 private:
  // What the state was loaded from.
  struct Stamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed = {0, 0};
    bool operator==(const Stamp& other) const;
  };
  static Stamp StampOf(const std::string& path);
  void Reload(const Stamp& now);

  Stamp stamp_;
  std::string state_file_;  // root + "/appliance.json", set by LoadState
};

}  // namespace kova::host
