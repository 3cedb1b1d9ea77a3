#include "host/web/request_timer.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kova::host {
namespace {

enum Phase { kIdle, kReading, kHandling };

volatile sig_atomic_t g_phase = kIdle;
volatile sig_atomic_t g_read_timed_out = 0;
volatile sig_atomic_t g_answer_begun = 0;
// The handler limit, and the last progress of the answer, in milliseconds after the
// handler's start (a long long may be torn by a signal on a 32-bit processor; these are not).
volatile sig_atomic_t g_handler_limit_ms = 0;
volatile sig_atomic_t g_progress_ms = 0;
long long g_handler_started_ms = 0;
bool g_restarting = false;  // the signal's action restarts what it interrupts
int g_answer_fd = -1;
// The late answer, copied here before the phase says that it may be read: the handler reads
// a fixed buffer and nothing that an assignment could be changing under it.
char g_late_answer[kLateAnswerBytes];
size_t g_late_answer_size = 0;
const char kLateNote[] = "kova-webapi: a request ran past the handler time limit; its process "
                         "ends\n";
const char kStalledNote[] = "kova-webapi: an answer made no progress for the handler time limit; "
                            "its process ends and the answer is cut short\n";

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void Arm(long long first_ms, long long repeat_ms) {
  struct itimerval timer;
  std::memset(&timer, 0, sizeof timer);
  timer.it_value.tv_sec = first_ms / 1000;
  timer.it_value.tv_usec = (first_ms % 1000) * 1000;
  if (first_ms <= 0) timer.it_value.tv_usec = 1;  // at once
  timer.it_interval.tv_sec = repeat_ms / 1000;
  timer.it_interval.tv_usec = (repeat_ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void OnAlarm(int) {
  if (g_phase == kReading) {
    g_read_timed_out = 1;
  } else if (g_phase == kHandling) {
    std::atomic_signal_fence(std::memory_order_acquire);
    if (g_answer_begun) {
      const long long idle = NowMs() - g_handler_started_ms - g_progress_ms;
      if (idle < g_handler_limit_ms) {  // moving: wait for the rest of the limit
        Arm(g_handler_limit_ms - idle, 0);
        return;
      }
      WriteAll(STDERR_FILENO, kStalledNote, sizeof kStalledNote - 1);
      _exit(kHandlerTimedOut);
    }
    if (g_answer_fd >= 0) WriteAll(g_answer_fd, g_late_answer, g_late_answer_size);
    WriteAll(STDERR_FILENO, kLateNote, sizeof kLateNote - 1);
    _exit(kHandlerTimedOut);
  }
}

// No SA_RESTART unless `restarting`: a blocked read returns EINTR.
void SetAlarmAction(bool restarting) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restarting ? SA_RESTART : 0;
  sigaction(SIGALRM, &action, nullptr);
  g_restarting = restarting;
}

}  // namespace

void InstallRequestTimer() { SetAlarmAction(false); }

void StartReadTimer(long long milliseconds) {
  if (g_restarting) SetAlarmAction(false);  // only after an answer that had begun
  g_read_timed_out = milliseconds <= 0;
  g_phase = kReading;
  Arm(milliseconds, 200);
}

bool ReadTimedOut() { return g_read_timed_out != 0; }

void StartHandlerTimer(int seconds, int fd, const std::string& answer) {
  g_phase = kIdle;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // An answer that does not fit is not sent: the request then ends without one, as when the
  // answer has begun.
  g_late_answer_size = answer.size() <= sizeof g_late_answer ? answer.size() : 0;
  std::memcpy(g_late_answer, answer.data(), g_late_answer_size);
  g_answer_fd = fd;
  g_answer_begun = 0;
  g_handler_limit_ms = seconds * 1000;
  g_handler_started_ms = NowMs();
  g_progress_ms = 0;
  std::atomic_signal_fence(std::memory_order_release);
  g_phase = kHandling;
  Arm(static_cast<long long>(seconds) * 1000, 0);
}

void NoteAnswerBegun() {
  if (g_answer_begun) return;
  if (g_phase == kHandling && !g_restarting) SetAlarmAction(true);
  NoteAnswerProgress();
  g_answer_begun = 1;
}

void NoteAnswerProgress() {
  g_progress_ms = static_cast<sig_atomic_t>(NowMs() - g_handler_started_ms);
}

void StopTimer() {
  g_phase = kIdle;
  struct itimerval off;
  std::memset(&off, 0, sizeof off);
  setitimer(ITIMER_REAL, &off, nullptr);
}

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace kova::host
