#include "host/fastcgi/loaded_state.h"

#include <sys/stat.h>

#include "host/dispatch/appliance_setup.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

StateStamp StampOf(const std::string& path) {
  StateStamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.changed = st.st_ctim;
  return stamp;
}

// A file rewritten within the clock's granularity of its last load keeps its time of change,
// and perhaps its size: one changed in the last two seconds is read again each time.
bool RecentlyChanged(const StateStamp& stamp) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return stamp.present && now.tv_sec - stamp.changed.tv_sec < 2;
}

}  // namespace

bool StateStamp::operator==(const StateStamp& other) const {
  return present == other.present && device == other.device && inode == other.inode &&
         size == other.size && changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec;
}

void Loaded::RefreshState(bool first) {
  if (root.empty()) return;
  const StateStamp now = StampOf(root + "/appliance.json");
  if (!first && now == stamp && !RecentlyChanged(now)) return;
  stamp = now;
  std::string error;
  state_ok = LoadApplianceState(root, &error);
  if (!state_ok) LogHostLine(error);
}

}  // namespace kova::host
