// The relayed syslog is set up in a child process (it enters a mount namespace); the lines that
// a grandchild logs, as a worker of the persistent host does, must reach the child's standard
// error once each, in the form syslog's own copy to standard error has.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "appliance/rootfs/syslog_relay.h"
#include "tests/support/temp_dir.h"

namespace {

using kova::testing::ReadFile;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Waits up to five seconds for `path` to hold `lines` line ends.
std::string WaitForLines(const std::string& path, int lines) {
  std::string text;
  for (int i = 0; i < 500; ++i) {
    text = ReadFile(path);
    if (CountOf(text, "\n") >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

// In the child: standard error goes to `log`; a grandchild logs `count` lines; the exit status
// counts what went wrong (reported on the child's standard error, read by the test).
[[noreturn]] void RelayAndLog(const std::string& log, int count, int expected_lines) {
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  int failures = 0;
  auto expect = [&](bool ok, const char* what) {
    if (!ok) {
      dprintf(out, "FAILED: %s\n", what);
      ++failures;
    }
  };
  const int saved = dup(2);
  dup2(out, 2);
  if (!kova::appliance::OpenSyslogToStandardError("relay-test")) {
    dprintf(saved, "FAILED: the relay could not be set up\n");
    _exit(2);
  }
  struct stat st;
  expect(stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode), "/dev/log is a socket");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  expect(null >= 0 && write(null, "x", 1) == 1, "/dev/null still works");
  if (null >= 0) close(null);
  expect(access("/dev/pts", F_OK) == 0 && access("/dev/shm", W_OK) == 0,
         "the machine's /dev folders are there");
  expect(mkdir("/dev/new", 0755) != 0, "/dev is read-only");
  const pid_t worker = fork();
  if (worker == 0) {
    for (int i = 0; i < count; ++i) syslog(LOG_ERR, "app_list:256 line %d", i);
    _exit(0);
  }
  int status = 0;
  waitpid(worker, &status, 0);
  expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the worker ended");
  WaitForLines(log, expected_lines);
  _exit(failures == 0 ? 0 : 1);
}

TEST(SyslogRelay, LinesReachStandardErrorOnceEach) {
  struct stat st;
  const bool had_dev_log = lstat("/dev/log", &st) == 0;
  kova::testing::TempDir dir;
  const std::string log = dir.path() + "/stderr";
  EXPECT_EXIT(RelayAndLog(log, 3, 3), ::testing::ExitedWithCode(0), "");
  const std::string text = ReadFile(log);
  EXPECT_EQ(text,
            "relay-test: app_list:256 line 0\n"
            "relay-test: app_list:256 line 1\n"
            "relay-test: app_list:256 line 2\n");
  EXPECT_EQ(lstat("/dev/log", &st) == 0, had_dev_log) << "the machine's /dev changed";
}

// A burst past the rate: the first lines of the second go out, the rest are counted in a note.
TEST(SyslogRelay, BurstIsBoundedWithANote) {
  kova::testing::TempDir dir;
  const std::string log = dir.path() + "/stderr";
  const int burst = kova::appliance::kRelayLinesPerSecond * 3;
  EXPECT_EXIT(RelayAndLog(log, burst, kova::appliance::kRelayLinesPerSecond + 1),
              ::testing::ExitedWithCode(0), "");
  const std::string text = ReadFile(log);
  EXPECT_EQ(CountOf(text, "FAILED"), 0) << text;
  const int relayed = CountOf(text, "relay-test: app_list:256 line ");
  EXPECT_GE(relayed, kova::appliance::kRelayLinesPerSecond);
  EXPECT_LE(relayed, 2 * kova::appliance::kRelayLinesPerSecond);
  EXPECT_EQ(CountOf(text, "line(s) dropped, over 100 a second"), 1) << text;
  EXPECT_EQ(text.find("relay-test: app_list:256 line 0\n"), 0u);
}

}  // namespace
