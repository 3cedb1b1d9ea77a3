/*
 * Lets a test see how other processes treat a file: OpenWatch counts opens through inotify, while
 * LeaseHolder forks a process that keeps a write lease. Both must exist before the access being
 * observed. The holder reports the lease by a pipe byte and its breaking by exit status 0.
 */
#include "tests/module/file_observers.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace appbackup_test {

OpenWatch::OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

// Adds queued events to a running total; the non-blocking read ends the loop once the queue is
// empty. -1 means no watch.
int OpenWatch::Opens() {
  if (fd_ < 0) return -1;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++opens_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opens_;
}

LeaseHolder::LeaseHolder(const std::string& path) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The break's notice is SIGIO, whose default would end the process before it says so.
    sigset_t notice;
    sigemptyset(&notice);
    sigaddset(&notice, SIGIO);
    sigprocmask(SIG_BLOCK, &notice, nullptr);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) _exit(2);
    if (write(ready[1], "", 1) != 1) _exit(2);
    const timespec wait = {5, 0};
    // Ending closes the file, which lets go of the lease.
    _exit(sigtimedwait(&notice, nullptr, &wait) == SIGIO ? 0 : 1);
  }
  // Otherwise the read below would never see end of file when the child exits without writing.
  close(ready[1]);
  char byte;
  held_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
}

LeaseHolder::~LeaseHolder() { Broken(); }

// Blocks until the holder ends, about five seconds if nothing breaks the lease; later calls return
// the stored result.
bool LeaseHolder::Broken() {
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    broken_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return broken_;
}

}  // namespace appbackup_test
