#include "host/fastcgi/process_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kova::host {
namespace {

// The state letter and the start time of /proc/PID/stat; false when it cannot be read.
bool ReadStat(pid_t pid, char* state, unsigned long long* start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  // The command name, in parentheses, may hold spaces and parentheses: fields follow the last.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr || at[1] != ' ') return false;
  at += 2;
  *state = *at;
  // The start time is field 22; the state is field 3.
  for (int field = 3; field < 22; ++field) {
    at = std::strchr(at, ' ');
    if (at == nullptr) return false;
    ++at;
  }
  *start = std::strtoull(at, nullptr, 10);
  return true;
}

}  // namespace

ProcessMark MarkOf(pid_t pid) {
  ProcessMark mark;
  char state;
  mark.pid = pid;
  if (!ReadStat(pid, &state, &mark.start)) mark.start = 0;
  return mark;
}

bool StillRunning(const ProcessMark& mark) {
  char state;
  unsigned long long start;
  // Without /proc, the process id alone.
  if (mark.start == 0) return kill(mark.pid, 0) == 0 || errno == EPERM;
  return ReadStat(mark.pid, &state, &start) && start == mark.start &&
         state != 'Z' && state != 'X';
}

bool Stopped(pid_t pid) {
  char state;
  unsigned long long start;
  return ReadStat(pid, &state, &start) && state == 'T';
}

}  // namespace kova::host
