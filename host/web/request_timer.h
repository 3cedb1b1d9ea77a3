// The two time limits of a web request, kept with SIGALRM (installed without SA_RESTART, so
// that a blocked read returns):
// - reading: once the deadline passes, ReadTimedOut() is true and every blocking call of the
//   process is interrupted again every 200 ms until StopTimer, so that no read can hold it;
// - handling: once the limit passes, the process writes the answer prepared for that case
//   (unless the request's answer has begun), notes it on standard error and ends with
//   kHandlerTimedOut, which its parent reads as a request that ran too long.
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
// Marks that bytes of the answer have been sent: a late handler is then only ended.
void NoteAnswerBegun();

void StopTimer();

// CLOCK_MONOTONIC in milliseconds, the clock of every deadline.
long long NowMs();

}  // namespace kova::host
