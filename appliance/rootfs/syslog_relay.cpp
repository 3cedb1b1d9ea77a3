#include "appliance/rootfs/syslog_relay.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kova::appliance {
namespace {

int g_relay_socket = -1;

void ForgetRelaySocket() {
  if (g_relay_socket >= 0) close(g_relay_socket);
  g_relay_socket = -1;
}

// Binds (or makes and binds) the machine's /dev/NAME at DIR/NAME.
bool CopyDevEntry(const std::string& dir, const char* name) {
  const std::string from = std::string("/dev/") + name;
  const std::string to = dir + "/" + name;
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return true;  // gone meanwhile
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    const ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return symlink(target, to.c_str()) == 0;
  }
  if (S_ISDIR(st.st_mode)) {
    if (mkdir(to.c_str(), 0755) != 0) return false;
  } else {
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
  }
  return mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// A copy of /dev in a fresh tmpfs at DIR, with the relay's socket bound at DIR/log.
bool BuildDev(const std::string& dir) {
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0) return false;
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dev)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, "log") == 0) continue;
    if (!CopyDevEntry(dir, name)) ok = false;
  }
  closedir(dev);
  if (!ok) return false;
  g_relay_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_relay_socket < 0) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = dir + "/log";
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return bind(g_relay_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
         chmod(path.c_str(), 0666) == 0;
}

bool EnterOwnDev() {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  char scratch[] = "/tmp/kova-dev-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return false;
  bool ok = BuildDev(scratch) && mount(scratch, "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
            mount(nullptr, "/dev", nullptr,
                  MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NOEXEC, nullptr) == 0;
  umount2(scratch, MNT_DETACH);
  rmdir(scratch);
  if (!ok) ForgetRelaySocket();
  return ok;
}

// Where the message starts in what syslog sends: after "<PRIORITY>" and the time stamp
// "Mmm dd hh:mm:ss ", as its copy to standard error leaves them out.
size_t MessageStart(const char* line, size_t size) {
  size_t at = 0;
  if (size > 0 && line[0] == '<') {
    const void* end = memchr(line, '>', size < 6 ? size : 6);
    if (end != nullptr) at = static_cast<size_t>(static_cast<const char*>(end) - line) + 1;
  }
  const char* stamp = line + at;
  if (size - at >= 16 && stamp[3] == ' ' && stamp[6] == ' ' && stamp[9] == ':' &&
      stamp[12] == ':' && stamp[15] == ' ')
    at += 16;
  return at;
}

long long NowSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

void WriteOut(const char* data, size_t size, bool cut) {
  static const char kCut[] = " [cut]\n";
  iovec parts[2] = {{const_cast<char*>(data), size}, {const_cast<char*>(kCut), sizeof kCut - 1}};
  if (!cut) {
    const bool has_newline = size > 0 && data[size - 1] == '\n';
    parts[1] = {const_cast<char*>(kCut + sizeof kCut - 2), has_newline ? 0u : 1u};
  }
  while (writev(STDERR_FILENO, parts, 2) < 0 && errno == EINTR) {
  }
}

// The relay: one datagram is one line. It ends when `lifeline` reports its end: when every
// process that holds the other end (the host and the workers it forks) has gone.
[[noreturn]] void Relay(int lifeline) {
  static char line[kRelayLineBytes];
  long long second = NowSeconds();
  int lines = 0;
  long dropped = 0;
  for (;;) {
    pollfd ready[2] = {{g_relay_socket, POLLIN, 0}, {lifeline, POLLIN, 0}};
    int waiting = poll(ready, 2, dropped > 0 ? 1000 : -1);
    if (waiting < 0 && errno != EINTR) _exit(1);
    if (waiting > 0 && ready[1].revents != 0 && (ready[0].revents & POLLIN) == 0) _exit(0);
    const long long now = NowSeconds();
    if (now != second) {
      if (dropped > 0) {
        char note[96];
        const int n = snprintf(note, sizeof note,
                               "syslog relay: %ld line(s) dropped, over %d a second\n", dropped,
                               kRelayLinesPerSecond);
        WriteOut(note, static_cast<size_t>(n), false);
      }
      second = now;
      lines = 0;
      dropped = 0;
    }
    if (waiting <= 0 || (ready[0].revents & POLLIN) == 0) continue;
    const ssize_t got = recv(g_relay_socket, line, sizeof line, MSG_TRUNC | MSG_DONTWAIT);
    if (got < 0) continue;
    if (++lines > kRelayLinesPerSecond) {
      ++dropped;
      continue;
    }
    const size_t size =
        static_cast<size_t>(got) < sizeof line ? static_cast<size_t>(got) : sizeof line;
    const size_t start = MessageStart(line, size);
    WriteOut(line + start, size - start, static_cast<size_t>(got) > sizeof line);
  }
}

// The relay runs in a process of its own, a grandchild that the caller does not wait for (its
// workers are the only children it expects), and not in a thread: a process that forks its
// workers stays single-threaded.
bool StartRelay() {
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return false;
  const pid_t middle = fork();
  if (middle == 0) {
    close(lifeline[1]);
    if (fork() == 0) {
      // Nothing of the caller's but standard error: its standard input may be the web
      // server's listening socket.
      const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null >= 0) dup2(null, STDIN_FILENO);
      Relay(lifeline[0]);
    }
    _exit(0);
  }
  close(lifeline[0]);
  if (middle < 0) {
    close(lifeline[1]);
    return false;
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The relay holds the socket; this process and its workers only send to its name. The
  // lifeline's end stays open here for as long as this process (and any worker) lives.
  ForgetRelaySocket();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    close(lifeline[1]);
    return false;
  }
  return true;
}

}  // namespace

bool OpenSyslogToStandardError(const char* ident) {
  const bool ok = EnterOwnDev() && StartRelay();
  if (!ok) ForgetRelaySocket();
  openlog(ident, ok ? 0 : LOG_PERROR, LOG_USER);
  return ok;
}

}  // namespace kova::appliance
