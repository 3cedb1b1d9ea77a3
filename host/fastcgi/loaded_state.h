// What the persistent mode loads once and its workers inherit: the module, and the appliance
// state, loaded again when its file changes.
//
// A process that answers requests watches the file with inotify: every change (the file
// written, replaced, removed, its permissions changed) queues an event, and the kernel sends
// the watching process SIGIO as it queues it, inside the system call that made the change.
// So a request that starts after the change sees it, as the CGI mode sees it, and a request
// costs no system call for the look: the signal's handler only raises a flag, and the events
// are read when it is up. Where the file cannot be watched (no inotify instance left, a root
// that is no folder, or a root that has been moved or removed since), the file is looked at
// with stat before every request instead.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "host/dispatch/module_loader.h"

namespace kova::host {

// What the appliance state was loaded from, so that a change to the file is seen at the next
// request when it is not watched: the file's identity, size and time of change.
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
  int watch = -1;         // the inotify instance of this process; -1: not watched
  int folder_watch = -1;  // its watch of the root folder

  // Loads the state, at start-up, once `root` is set.
  void LoadState();
  // Once, in a process that answers requests (a worker, the download process): watches the
  // file, and loads it again now if it has changed since it was loaded.
  void WatchState();
  // Before a request: loads the state again when its file has changed.
  void RefreshState();
  // In a process forked from a watching one that answers no request after it (a download's
  // child), or that becomes the loaded process.
  void ForgetWatch();

 private:
  // Loads the state from its file, whose stamp is `now`.
  void Reload(const StateStamp& now);
  void WatchFile();
  bool FileChanged();

  std::string state_file_;  // root + "/appliance.json", set by LoadState
};

}  // namespace kova::host
