// Seeing from outside what a child did to one file: whether anything opened it, and whether it
// broke a lease that another process holds on it.
#pragma once

#include <sys/types.h>

#include <string>

namespace appbackup_test {

// Counts the opens of one file by any process, from the moment it is made (inotify).
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // The opens seen so far; -1 when the watch could not be set.
  int Opens();

 private:
  int fd_ = -1;
  int opens_ = 0;
};

// A write lease on a file, held by a process of its own as a file server holds one. Once made,
// the lease is held; at the kernel's first notice that someone opens the file the process lets
// go of it, and ends. Bounded: a process told nothing within five seconds ends by itself.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string& path);
  ~LeaseHolder();
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether the lease was taken; false where the file system or the kernel refuses leases.
  bool held() const { return held_; }
  // Whether the holder was told that the lease is being broken; waits for it to end.
  bool Broken();

 private:
  pid_t pid_ = -1;
  bool held_ = false;
  bool broken_ = false;
};

}  // namespace appbackup_test
