#include "host/fastcgi/loaded_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dispatch/appliance_setup.h"
#include "host/log/log_line.h"
#include "host/web/signal_handler.h"

namespace kova::host {
namespace {

constexpr char kStateFile[] = "appliance.json";
// Of the root folder: whatever happens to the file through its name, and the folder's own end.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                   IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
// Of the file itself, through a symbolic link too: its writes where the link leads.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

volatile sig_atomic_t g_events_waiting = 0;

void OnStateEvent(int) { g_events_waiting = 1; }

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

void Loaded::Reload(const StateStamp& now) {
  stamp = now;
  std::string error;
  state_ok = LoadApplianceState(root, &error);
  if (!state_ok) LogHostLine(error);
}

void Loaded::LoadState() {
  if (root.empty()) return;
  state_file_ = root + "/" + kStateFile;
  Reload(StampOf(state_file_));
}

void Loaded::WatchFile() {
  // Fails while there is no file; the folder's watch sees it come.
  inotify_add_watch(watch, state_file_.c_str(), kFileEvents);
}

void Loaded::WatchState() {
  if (root.empty() || watch >= 0) return;
  SetSignalHandler(SIGIO, OnStateEvent, SA_RESTART);
  watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) folder_watch = inotify_add_watch(watch, root.c_str(), kFolderEvents);
  if (watch < 0 || folder_watch < 0 || fcntl(watch, F_SETOWN, getpid()) != 0 ||
      fcntl(watch, F_SETFL, fcntl(watch, F_GETFL) | O_ASYNC) != 0) {
    LogHostLine("cannot watch " + state_file_ + " (" + std::strerror(errno) +
                "); it is looked at before every request");
    ForgetWatch();
  } else {
    WatchFile();
  }
  // Changed between its load and now?
  const StateStamp now = StampOf(state_file_);
  if (!(now == stamp) || RecentlyChanged(now)) Reload(now);
}

// Reads the events that wait: true when one says that the file may have changed. A root
// folder that has gone away (moved, removed) ends the watch.
bool Loaded::FileChanged() {
  alignas(struct inotify_event) char events[4096];
  bool changed = false;
  ssize_t got;
  while ((got = read(watch, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof *event + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed = true;
      } else if (event->wd != folder_watch) {
        changed = changed || (event->mask & kFileEvents) != 0;
      } else if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        LogHostLine("the appliance root " + root + " has moved or gone; " + kStateFile +
                    " is looked at before every request");
        ForgetWatch();
        return true;
      } else if (event->len > 0 && std::strcmp(event->name, kStateFile) == 0) {
        changed = true;
      }
    }
  }
  return changed;
}

void Loaded::RefreshState() {
  if (root.empty()) return;
  if (watch < 0) {
    const StateStamp now = StampOf(state_file_);
    if (now == stamp && !RecentlyChanged(now)) return;
    Reload(now);
    return;
  }
  if (g_events_waiting == 0) return;
  // Lowered before the events are read: one queued after the read raises it again.
  g_events_waiting = 0;
  if (!FileChanged()) return;
  Reload(StampOf(state_file_));
  if (watch >= 0) WatchFile();  // a file put in place of the one watched
}

void Loaded::ForgetWatch() {
  if (watch >= 0) close(watch);
  watch = -1;
  folder_watch = -1;
}

}  // namespace kova::host
