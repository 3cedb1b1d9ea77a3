// The host's log lines on standard error: their form, their length, and the lines that could
// not be written, said by the next one that can.
#include "host/log/log_line.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kova::host {
namespace {

// Standard error sent elsewhere for the life of the object.
class StandardErrorTo {
 public:
  explicit StandardErrorTo(const std::string& path) : saved_(dup(STDERR_FILENO)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StandardErrorTo() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(LogLine, OneLineOfIdentAndText) {
  kova::testing::TempDir dir;
  const std::string long_text(kLogLineBytes * 2, 'x');
  const std::string cut = "id: " + std::string(kLogLineBytes - 4 - 12, 'x') + " [line cut]\n";
  const struct {
    const char* name;
    std::string text;
    std::string line;
  } cases[] = {
      {"plain", "app_list:256 share=[a] for app=[b] does not exist",
       "id: app_list:256 share=[a] for app=[b] does not exist\n"},
      {"its own newline kept, none added", "ends\n", "id: ends\n"},
      {"empty", "", "id: \n"},
      {"a NUL byte inside passes", std::string("a\0b", 3), std::string("id: a\0b\n", 8)},
      {"too long: cut, and said", long_text, cut},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    {
      StandardErrorTo log(path);
      WriteLogLine("id", c.text.data(), c.text.size());
    }
    const std::string got = kova::testing::ReadFile(path);
    EXPECT_EQ(got, c.line) << c.name;
    EXPECT_LE(got.size(), kLogLineBytes) << c.name;
  }
}

TEST(LogLine, LinesThatCouldNotBeWrittenAreCountedAndSaidByTheNext) {
  kova::testing::TempDir dir;
  const std::string path = dir.path() + "/log";
  {
    StandardErrorTo full("/dev/full");  // every write: ENOSPC
    for (int i = 0; i < 3; ++i) WriteLogLine("id", "lost", 4);
  }
  {
    StandardErrorTo log(path);
    WriteLogLine("id", "first", 5);
    WriteLogLine("id", "second", 6);
  }
  EXPECT_EQ(kova::testing::ReadFile(path),
            "id: 3 lines could not be written: No space left on device\nid: first\nid: second\n");
}

// The persistent mode's processes share one count: a line a worker could not write is said
// by whichever process writes next. Run in a child, which keeps the shared count to itself.
TEST(LogLine, ASharedCountIsSaidByAnotherProcess) {
  kova::testing::TempDir dir;
  const std::string path = dir.path() + "/log";
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    ShareLostLineCount();
    const pid_t worker = fork();
    if (worker == 0) {
      StandardErrorTo full("/dev/full");
      WriteLogLine("worker", "lost", 4);
      _exit(0);
    }
    int status = 0;
    waitpid(worker, &status, 0);
    StandardErrorTo log(path);
    WriteLogLine("supervisor", "next", 4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(test, &status, 0), test);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(kova::testing::ReadFile(path),
            "supervisor: 1 line could not be written: No space left on device\nsupervisor: next\n");
}

}  // namespace
}  // namespace kova::host
