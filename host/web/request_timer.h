// The two time limits of a web request, kept with SIGALRM (installed without SA_RESTART, so
// that a blocked read returns):
// - reading: once the deadline passes, ReadTimedOut() is true and every blocking call of the
//   process is interrupted again every 200 ms until StopTimer, so that no read can hold it;
// - handling: once the limit passes before the answer has begun, the process writes the answer
//   prepared for that case, notes it on standard error and ends with kHandlerTimedOut, which
//   its parent reads as a request that ran too long. Once the answer has begun (a download),
//   the limit is on progress instead: the process ends so only when no byte of the answer has
//   been written for the handler limit, however long the whole takes, and ends without a word
//   to the client, whose connection then ends short of the announced length. Blocking calls
//   are restarted after the timer from then on (a write that waits for the client must not
//   fail for it).
#pragma once

#include <cstddef>
#include <string>

namespace kova::host {

constexpr int kHandlerTimedOut = 124;
// The longest answer kept for a late handler: the host's 504 with its header lines or its
// FastCGI records.
constexpr size_t kLateAnswerBytes = 1024;

// Installs the SIGALRM handler; once per process, before the first timer.
void InstallRequestTimer();

void StartReadTimer(long long milliseconds);
bool ReadTimedOut();

// `answer` is written on `fd` if the handler is still running after `seconds`.
void StartHandlerTimer(int seconds, int fd, const std::string& answer);
// Marks that bytes of the answer are being sent: a late handler is then only ended, and only
// when its answer has stalled. The first call of a request costs a system call (the timer's
// signal then restarts what it interrupts); later ones read the clock alone.
void NoteAnswerBegun();
// Marks that bytes of the answer have been written: progress.
void NoteAnswerProgress();

void StopTimer();

// CLOCK_MONOTONIC in milliseconds, the clock of every deadline.
long long NowMs();

}  // namespace kova::host
