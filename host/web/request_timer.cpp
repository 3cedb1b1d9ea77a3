#include "host/web/request_timer.h"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/web/signal_handler.h"

namespace kova::host {
namespace {

enum Phase { kIdle, kReading, kHandling };

// Past the read deadline, blocking calls are interrupted this often.
constexpr long long kReadRepeatMs = 200;
// A wake-up that is due repeats this often until the process has acted on it.
constexpr long long kWakeRepeatMs = 100;

// Times in CLOCK_MONOTONIC milliseconds, read by the signal handler: atomics that a signal
// cannot see half written (a plain long long may be torn on a 32-bit processor).
using Time = std::atomic<long long>;
static_assert(Time::is_always_lock_free, "the signal handler reads these");

volatile sig_atomic_t g_phase = kIdle;
volatile sig_atomic_t g_read_timed_out = 0;
volatile sig_atomic_t g_answer_begun = 0;
volatile sig_atomic_t g_restarting = 1;  // the signal's action restarts what it interrupts
Time g_deadline_ms{0};   // the phase's: the read deadline, or the handler's start and limit
Time g_stall_ms{0};      // the longest an answer may stall
Time g_progress_ms{0};   // when bytes of the answer were last written
Time g_wake_ms{0};       // WakeAt's; 0: none
Time g_armed_ms{0};      // when the alarm goes off; 0: it is not armed
int g_answer_fd = -1;
// The late answer, copied here before the phase says that it may be read: the handler reads
// a fixed buffer and nothing that an assignment could be changing under it.
char g_late_answer[kLateAnswerBytes];
size_t g_late_answer_size = 0;
const char kLateNote[] = "kova-webapi: a request ran past the handler time limit; its process "
                         "ends\n";
const char kStalledNote[] = "kova-webapi: an answer made no progress for its time limit; its "
                            "process ends and the answer is cut short\n";

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Sets the alarm to go off at `at_ms` (at once when that has passed). Called by the handler,
// or with SIGALRM blocked.
void Arm(long long at_ms, long long now_ms) {
  const long long in_ms = at_ms - now_ms;
  struct itimerval timer;
  std::memset(&timer, 0, sizeof timer);
  timer.it_value.tv_sec = in_ms > 0 ? in_ms / 1000 : 0;
  timer.it_value.tv_usec = in_ms > 0 ? (in_ms % 1000) * 1000 : 1;
  g_armed_ms = at_ms > now_ms ? at_ms : now_ms;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// No SA_RESTART unless `restarting`: a blocked read then returns EINTR.
void SetAlarmAction(bool restarting);

void OnAlarm(int) {
  const int saved_errno = errno;
  const long long now = NowMs();
  g_armed_ms = 0;
  long long next = 0;  // when to go off again; 0: not before something arms it
  if (g_phase == kReading) {
    if (now >= g_deadline_ms) {
      g_read_timed_out = 1;
      if (g_restarting) {
        // This alarm restarts what it interrupted; the next, a moment later, when that call
        // waits again, does not.
        SetAlarmAction(false);
        next = now + 1;
      } else {
        next = now + kReadRepeatMs;
      }
    } else {
      next = g_deadline_ms;
    }
  } else if (g_phase == kHandling) {
    std::atomic_signal_fence(std::memory_order_acquire);
    if (g_answer_begun) {
      const long long stalls_at = g_progress_ms + g_stall_ms;
      if (now < stalls_at) {
        next = stalls_at;  // moving: wait for the rest of the limit
      } else {
        WriteAll(STDERR_FILENO, kStalledNote, sizeof kStalledNote - 1);
        _exit(kHandlerTimedOut);
      }
    } else if (now >= g_deadline_ms) {
      if (g_answer_fd >= 0) WriteAll(g_answer_fd, g_late_answer, g_late_answer_size);
      WriteAll(STDERR_FILENO, kLateNote, sizeof kLateNote - 1);
      _exit(kHandlerTimedOut);
    } else {
      next = g_deadline_ms;
    }
  } else if (g_wake_ms != 0) {
    next = g_wake_ms > now ? g_wake_ms.load() : now + kWakeRepeatMs;
  }
  if (next != 0) Arm(next, now);
  errno = saved_errno;
}

void SetAlarmAction(bool restarting) {
  SetSignalHandler(SIGALRM, OnAlarm, restarting ? SA_RESTART : 0);
  g_restarting = restarting;
}

// Makes sure that the alarm goes off at `at_ms` or before. Once the phase or the wake-up that
// needs it is in place: an alarm that goes off meanwhile arms itself for it.
void AlarmBy(long long at_ms) {
  const long long armed = g_armed_ms;
  if (armed != 0 && armed <= at_ms) return;  // as nearly always
  if (armed == 0) {
    Arm(at_ms, NowMs());  // nothing is pending that could go off in between
    return;
  }
  // One is pending, too late: replaced, with the signal held off so that it cannot go off
  // between the look and the change.
  sigset_t alarm, saved;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm, &saved);
  if (g_armed_ms == 0 || g_armed_ms > at_ms) Arm(at_ms, NowMs());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// A forked child inherits no pending alarm.
void ForgetAlarmInChild() { g_armed_ms = 0; }

}  // namespace

void InstallRequestTimer() {
  static bool installed = false;
  SetAlarmAction(true);
  if (!installed) pthread_atfork(nullptr, nullptr, ForgetAlarmInChild);
  installed = true;
}

void StartReadTimer(long long milliseconds) {
  g_phase = kIdle;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const long long now = NowMs();
  g_read_timed_out = milliseconds <= 0;
  g_deadline_ms = now + (milliseconds > 0 ? milliseconds : 0);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_phase = kReading;
  AlarmBy(g_deadline_ms);
}

bool ReadTimedOut() { return g_read_timed_out != 0; }

void StartHandlerTimer(int seconds, int stall_seconds, int fd, const std::string& answer) {
  g_phase = kIdle;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!g_restarting) SetAlarmAction(true);  // only after a request read too late
  // An answer that does not fit is not sent: the request then ends without one, as when the
  // answer has begun.
  g_late_answer_size = answer.size() <= sizeof g_late_answer ? answer.size() : 0;
  std::memcpy(g_late_answer, answer.data(), g_late_answer_size);
  g_answer_fd = fd;
  g_answer_begun = 0;
  g_stall_ms = stall_seconds * 1000LL;
  g_deadline_ms = NowMs() + seconds * 1000LL;
  std::atomic_signal_fence(std::memory_order_release);
  g_phase = kHandling;
  AlarmBy(g_deadline_ms);
}

void NoteAnswerBegun() {
  if (g_answer_begun) return;
  NoteAnswerProgress();
  std::atomic_signal_fence(std::memory_order_release);
  g_answer_begun = 1;
}

void NoteAnswerProgress() { g_progress_ms = NowMs(); }

void StopTimer() {
  g_phase = kIdle;
  if (!g_restarting) SetAlarmAction(true);  // only after a request read too late
}

void WakeAt(long long at_ms) {
  g_wake_ms = at_ms;
  if (at_ms != 0 && g_phase == kIdle) AlarmBy(at_ms);
}

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace kova::host
