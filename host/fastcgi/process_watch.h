// Telling whether another process still runs, or is stopped, from /proc: a process id with
// its start time, so that a new process given the same id is not taken for it.
#pragma once

#include <sys/types.h>

namespace kova::host {

struct ProcessMark {
  pid_t pid = 0;
  unsigned long long start = 0;  // clock ticks after boot; 0: the process was not found
};

ProcessMark MarkOf(pid_t pid);
bool StillRunning(const ProcessMark& mark);
// Stopped by a signal (SIGSTOP, SIGTSTP, ...), not traced.
bool Stopped(pid_t pid);

}  // namespace kova::host
