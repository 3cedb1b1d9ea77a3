// The download children of a process (a download process, or a worker that forked one
// itself), reaped by a SIGCHLD handler as they end, whatever the process is waiting in. Its
// handler restarts what it interrupts; those children that a signal ended are kept for the
// log, which the process writes when it next looks (LogEndedDownloads).
#pragma once

namespace kova::host {

// Installs the handler; once, in the process whose children they are.
void ReapDownloadsAsTheyEnd();

// Counts one more child, just forked.
void CountDownload();

// Waits until no more than `most` of them run.
void WaitForDownloads(int most);

// "a download (PID) was ended by signal N" for each of them that a signal ended since.
void LogEndedDownloads();

}  // namespace kova::host
