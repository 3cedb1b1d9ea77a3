// The whole-file reader of the stand-ins and the host: what each kind of path gives, and that
// no descriptor outlives a read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "appliance/io/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

using kova::appliance::FileKind;
using kova::appliance::ReadFailure;
using kova::appliance::ReadResult;
using kova::appliance::ReadToEnd;
using kova::appliance::ReadWholeFile;

// The count includes ".", ".." and the descriptor that opendir itself holds. These are the same at
// each call, so two counts can be compared, though neither is the true number.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (readdir(fds) != nullptr) ++count;
  closedir(fds);
  return count;
}

TEST(ReadFile, EachKindOfPathAndNoDescriptorLeft) {
  kova::testing::TempDir dir;
  // 204807 bytes, a size that is no multiple of a usual buffer, so the last read is a short one.
  std::string big(200 * 1024 + 7, '\0');
  // The pattern repeats after 251 bytes, a prime. A block of 4096 bytes lost or read twice shifts
  // what follows by 4096 mod 251 = 80 places, so it shows in the comparison; a constant fill would
  // hide it.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  const std::string file = dir.Write("file.bin", big);
  const std::string empty = dir.Write("empty", "");
  const std::string fifo = dir.path() + "/fifo";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    const char* name;
    std::string path;
    FileKind kind;
    ReadFailure failure;
    int error_number;
    std::string bytes;
  } cases[] = {
      {"a file larger than one read", file, FileKind::kAny, ReadFailure::kNone, 0, big},
      {"the same, regular only", file, FileKind::kRegularOnly, ReadFailure::kNone, 0, big},
      {"an empty file", empty, FileKind::kRegularOnly, ReadFailure::kNone, 0, ""},
      {"a missing file", dir.path() + "/none", FileKind::kAny, ReadFailure::kOpen, ENOENT, ""},
      {"a folder", dir.path(), FileKind::kAny, ReadFailure::kRead, EISDIR, ""},
      {"a folder, regular only", dir.path(), FileKind::kRegularOnly, ReadFailure::kNotRegular, 0,
       ""},
      // Opened without waiting for a writer, then refused.
      {"a FIFO, regular only", fifo, FileKind::kRegularOnly, ReadFailure::kNotRegular, 0, ""},
      {"a device, regular only", "/dev/zero", FileKind::kRegularOnly, ReadFailure::kNotRegular, 0,
       ""},
  };
  // Taken once, after the files are made, so a descriptor leaked by one case also fails the cases
  // after it.
  const int before = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    const ReadResult result = ReadWholeFile(c.path, c.kind, &bytes);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.ok(), c.failure == ReadFailure::kNone);
    EXPECT_EQ(result.error_number, c.error_number);
    // EXPECT_TRUE with the size keeps a mismatch from printing 200 KB of binary data.
    EXPECT_TRUE(bytes == c.bytes) << bytes.size() << " bytes read";
    EXPECT_EQ(OpenDescriptors(), before) << "the descriptor is closed";
  }
}

TEST(ReadFile, AppendsToWhatTheCallerHolds) {
  kova::testing::TempDir dir;
  std::string bytes = "held ";
  ASSERT_TRUE(ReadWholeFile(dir.Write("f", "read"), FileKind::kAny, &bytes).ok());
  EXPECT_EQ(bytes, "held read");
}

// A non-blocking pipe whose writer is slow is waited on to its end, and stays open.
TEST(ReadFile, ReadToEndWaitsOnANonBlockingDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  // The thread gets its own copy of the write end and is the one to close it. That close is what
  // ends the read: while a write end is open, an empty pipe gives EAGAIN and not end of file.
  std::thread writer([fd = fds[1]] {
    for (const char* part : {"first ", "second"}) {
      // The 20 ms pause before each part lets the reader find the pipe empty, both at the start
      // and between the parts.
      usleep(20000);
      EXPECT_EQ(write(fd, part, strlen(part)), static_cast<ssize_t>(strlen(part)));
    }
    close(fd);
  });
  std::string bytes;
  const ReadResult result = ReadToEnd(fds[0], &bytes);
  // Joined before the checks, so that the writer's own expectations are in by then and no running
  // thread is destroyed.
  writer.join();
  EXPECT_TRUE(result.ok()) << result.error_number;
  EXPECT_EQ(bytes, "first second");
  // pipe2 was called without O_CLOEXEC, so the flags of an open descriptor are 0; a closed one
  // would give -1.
  EXPECT_EQ(fcntl(fds[0], F_GETFD), 0) << "the caller's descriptor stays open";
  close(fds[0]);
}

TEST(ReadFile, ReadToEndReportsAFailedRead) {
  std::string bytes;
  // No open descriptor is ever -1, so the read fails at once with EBADF without touching a
  // descriptor in use.
  const ReadResult result = ReadToEnd(-1, &bytes);
  EXPECT_EQ(result.failure, ReadFailure::kRead);
  EXPECT_EQ(result.error_number, EBADF);
}

}  // namespace
