// The two time limits of a web request, kept with SIGALRM:
// - reading: once the deadline passes, ReadTimedOut() is true and every blocking call of the
//   process is interrupted again every 200 ms until StopTimer, so that no read can hold it;
// - handling: once the limit passes before the answer has begun, the process writes the answer
//   prepared for that case, notes it on standard error and ends with kHandlerTimedOut, which
//   its parent reads as a request that ran too long. Once the answer has begun (a download),
//   the limit is on progress instead: the process ends so only when no byte of the answer has
//   been written for the stall limit, however long the whole takes, and ends without a word
//   to the client, whose connection then ends short of the announced length.
//
// A request costs no system call here: the alarm is armed only when none is due before the
// deadline, and it is not disarmed when a request ends. An alarm that goes off before the
// deadline it stands for (one armed for an earlier request) arms itself again for the
// deadline now in force, or for nothing when the process is between requests. The signal's
// action restarts what it interrupts, so an early alarm is no harm to a read or a write; only
// past the read deadline is it changed to interrupt them.
#pragma once

#include <cstddef>
#include <string>

namespace kova::host {

constexpr int kHandlerTimedOut = 124;
// The longest answer kept for a late handler: the host's 504 with its header lines or its
// FastCGI records.
constexpr size_t kLateAnswerBytes = 1024;

// Installs the SIGALRM handler; once per process, before the first timer. A child forked
// later has no alarm of its parent's pending and arms its own.
void InstallRequestTimer();

void StartReadTimer(long long milliseconds);
bool ReadTimedOut();

// `answer` is written on `fd` if the handler is still running after `seconds` with no byte of
// its answer written; once bytes are, the process ends when none has been for `stall_seconds`.
void StartHandlerTimer(int seconds, int stall_seconds, int fd, const std::string& answer);
// Marks that bytes of the answer are being sent: a late handler is then only ended, and only
// when its answer has stalled.
void NoteAnswerBegun();
// Marks that bytes of the answer have been written: progress.
void NoteAnswerProgress();

void StopTimer();

// Between requests: from `at_ms` (CLOCK_MONOTONIC milliseconds; 0: never) a blocking call that
// signals interrupt returns, again every 100 ms until WakeAt is given another time, so that a
// process waiting for its next request is not held past the time it must act.
void WakeAt(long long at_ms);

// CLOCK_MONOTONIC in milliseconds, the clock of every deadline.
long long NowMs();

}  // namespace kova::host
