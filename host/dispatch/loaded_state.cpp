#include "host/dispatch/loaded_state.h"

#include <sys/stat.h>

#include "host/dispatch/appliance_setup.h"
#include "host/log/log_line.h"

namespace kova::host {

bool Loaded::Stamp::operator==(const Stamp& other) const {
  return present == other.present && device == other.device && inode == other.inode &&
         size == other.size && changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec;
}

Loaded::Stamp Loaded::StampOf(const std::string& path) {
  Stamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.changed = st.st_ctim;
  return stamp;
}

void Loaded::Reload(const Stamp& now) {
  stamp_ = now;
  std::string error;
  state_ok = LoadApplianceState(root, &error);
  if (!state_ok) LogHostLine(error);
}

void Loaded::LoadState() {
  if (root.empty()) return;
  state_file_ = root + "/appliance.json";
  Reload(StampOf(state_file_));
}

void Loaded::RefreshState() {
  if (root.empty()) return;
  const Stamp now = StampOf(state_file_);
  struct timespec clock;
  clock_gettime(CLOCK_REALTIME, &clock);
  if (now == stamp_ && !(now.present && clock.tv_sec - now.changed.tv_sec < 2)) return;
  Reload(now);
}

}  // namespace kova::host
