/*
 * Keeps count of a process's running download children and of those a signal ended. The SIGCHLD
 * handler reaps children, lowers the count and stores signal deaths in a small ring; ordinary code
 * raises the count after a fork and later writes the ring to the log, as logging has no place in a
 * signal handler.
 */
#include "host/fastcgi/download_children.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/log/log_line.h"
#include "host/web/signal_handler.h"

namespace kova::host {
namespace {

std::atomic<int> g_running{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler changes it");

// The last kEndedKept children that a signal ended, written by the handler.
struct EndedChild {
  volatile sig_atomic_t pid;
  volatile sig_atomic_t signal;
};
constexpr unsigned kEndedKept = 16;
EndedChild g_ended[kEndedKept];
std::atomic<unsigned> g_ended_count{0};
unsigned g_ended_logged = 0;

// Runs in the signal handler, or in WaitForDownloads with SIGCHLD blocked, so two calls do not
// interleave. The slot is filled before the count that makes it visible is raised.
void NoteEnded(pid_t pid, int status) {
  g_running.fetch_sub(1);
  if (!WIFSIGNALED(status)) return;
  const unsigned at = g_ended_count.load();
  g_ended[at % kEndedKept].pid = pid;
  g_ended[at % kEndedKept].signal = WTERMSIG(status);
  g_ended_count.store(at + 1);
}

// Pending SIGCHLDs merge into one, so each call reaps until no ended child is left. errno is
// restored because waitpid may change it under the interrupted code.
void OnChildEnded(int) {
  const int saved_errno = errno;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) NoteEnded(pid, status);
  errno = saved_errno;
}

}  // namespace

void ReapDownloadsAsTheyEnd() {
  SetSignalHandler(SIGCHLD, OnChildEnded, SA_RESTART | SA_NOCLDSTOP);
}

void CountDownload() { g_running.fetch_add(1); }

void WaitForDownloads(int most) {
  if (g_running.load() <= most) return;
  // The handler held off meanwhile, so that it and this wait do not count a child twice.
  sigset_t child, saved;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &saved);
  while (g_running.load() > most) {
    int status;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid > 0)
      NoteEnded(pid, status);
    else if (errno == ECHILD)
      g_running.store(0);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  LogEndedDownloads();
}

void LogEndedDownloads() {
  const unsigned count = g_ended_count.load();
  // With 20 new deaths and 16 slots, the oldest 4 are overwritten: one line reports 4 more, then
  // the 16 kept are logged singly. Unsigned subtraction keeps the difference right when the count
  // wraps.
  if (count - g_ended_logged > kEndedKept) {
    LogHostLine(std::to_string(count - g_ended_logged - kEndedKept) +
                " more downloads were ended by a signal");
    g_ended_logged = count - kEndedKept;
  }
  for (; g_ended_logged != count; ++g_ended_logged) {
    const EndedChild& ended = g_ended[g_ended_logged % kEndedKept];
    LogHostLine("a download (" + std::to_string(ended.pid) + ") was ended by signal " +
                std::to_string(ended.signal));
  }
}

}  // namespace kova::host
