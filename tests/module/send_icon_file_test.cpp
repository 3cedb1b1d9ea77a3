// Sending one icon file: the read test and the file's kind before anything is set, the
// headers, the lock around the sending, the end.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appliance/state/appliance_state.h"
#include "appliance/webapi/answer_envelope.h"
#include "appliance/webapi/host_output.h"
#include "icon/send_icon_file.h"
#include "tests/module/appliance_child.h"
#include "tests/module/icon_root.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup::IconOrigin;
using appbackup::SendIconFile;
using appbackup_test::ChildRun;
using appbackup_test::kBodyReturned;
using appbackup_test::Privileges;
using appbackup_test::RunInApplianceRoot;
using appbackup_test::SentIcon;
using kova::testing::TempDir;

// `on_lock` runs when the lock is about to be taken, with the path.
ChildRun Send(const TempDir& files, const std::string& path, int max_age,
              std::function<void(const std::string&)> on_lock = nullptr,
              IconOrigin origin = IconOrigin::kBackupCache) {
  return RunInApplianceRoot(
      files.path(),
      [&] {
        kova::appliance::SetLockHook(on_lock);
        return SendIconFile(path.c_str(), max_age, origin) ? "true" : "false";
      },
      Privileges::kDrop);
}

TEST(SendIconFile, SendsAReadableFileUnderTheLockAndEndsTheProcess) {
  TempDir files;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "icon bytes";
  files.Write("icon.png", png);
  const std::string path = files.path() + "/icon.png";
  for (int max_age : {60, 2592000}) {
    SCOPED_TRACE(max_age);
    ChildRun run = Send(files, path, max_age);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.returned, "") << "it returned";
    EXPECT_EQ(run.output, SentIcon(png, max_age));
    ASSERT_EQ(run.trace.size(), 5u);
    EXPECT_EQ(run.trace[0],
              "APIDownload::SetHeader Cache-Control max-age=" + std::to_string(max_age));
    EXPECT_EQ(run.trace[1], "APIDownload::SetMimeType image/jpeg");
    EXPECT_EQ(run.trace[2], "PMSLockFile " + path);
    // The download is given the file's own path, which it may log, check or hand on.
    EXPECT_EQ(run.trace[3], "APIDownload::Output " + path);
    EXPECT_EQ(run.trace[3].find("/proc/"), std::string::npos) << run.trace[3];
    EXPECT_EQ(run.trace[4].rfind("PMSUnlockFile ", 0), 0u) << run.trace[4];
    EXPECT_NE(run.trace[4], "PMSUnlockFile -1") << "the lock was not taken";
  }
}

TEST(SendIconFile, ReturnsFalseWithNothingSetForAFileItRefuses) {
  TempDir files;
  files.Write("locked.png", "secret", 0000);
  files.Write("folder/inside", "x");
  ASSERT_EQ(mkfifo((files.path() + "/fifo.png").c_str(), 0644), 0);
  TempDir outside;
  ASSERT_EQ(
      symlink(outside.Write("decoy.png", "decoy").c_str(), (files.path() + "/out.png").c_str()), 0);
  const struct {
    const char* name;
    IconOrigin origin;
  } cases[] = {
      {"missing.png", IconOrigin::kWebInterface}, {"locked.png", IconOrigin::kWebInterface},
      {"folder", IconOrigin::kWebInterface},      {"fifo.png", IconOrigin::kWebInterface},
      {"missing.png", IconOrigin::kBackupCache},  {"locked.png", IconOrigin::kBackupCache},
      {"folder", IconOrigin::kBackupCache},       {"fifo.png", IconOrigin::kBackupCache},
      {"out.png", IconOrigin::kBackupCache},  // a cached icon linked out of its folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) +
                 (c.origin == IconOrigin::kBackupCache ? ", cached" : ", web interface"));
    ChildRun run = Send(files, files.path() + "/" + c.name, 60, nullptr, c.origin);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, kBodyReturned);
    EXPECT_EQ(run.returned, "false");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.trace, std::vector<std::string>()) << "no header, type or lock";
  }
  // The same link, from the web interface's own folders, is followed.
  ChildRun run = Send(files, files.path() + "/out.png", 60, nullptr, IconOrigin::kWebInterface);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, SentIcon("decoy", 60));
}

// access tests with the real user id, open with the effective one: a host that runs set-uid
// must not send what its real user may not read.
TEST(SendIconFile, TestsReadPermissionWithTheRealUserId) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run with a real user id of its own";
  TempDir files;
  const std::string path = files.Write("icon.png", "root only", 0600);
  ChildRun run = RunInApplianceRoot(
      files.path(),
      [&] {
        if (setresuid(65534, 0, 0) != 0) return std::string("setresuid failed");
        return std::string(SendIconFile(path.c_str(), 60, IconOrigin::kBackupCache) ? "true"
                                                                                    : "false");
      },
      Privileges::kKeep);
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.exit_status, kBodyReturned);
  EXPECT_EQ(run.returned, "false");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.trace, std::vector<std::string>());
}

// The tests are made before the lock is taken, and once the file passed them the request ends
// in the sending: what lies at the path once the lock is held is what the download sends, or
// fails to send, and the process ends with status 0 either way. A lock that fails is not
// noticed: the file is sent all the same, and the failed handle is handed back to the unlock.
TEST(SendIconFile, SendsWhatIsAtThePathOnceLockedAndEndsTheProcess) {
  const auto replace = [](const std::string& path, const std::function<int(const char*)>& what) {
    const std::string spare = path + ".new";
    if (what(spare.c_str()) != 0 || rename(spare.c_str(), path.c_str()) != 0) {
      perror("replacing the icon");
      _exit(98);
    }
  };
  const auto write_spare = [](const char* at) {
    FILE* file = fopen(at, "w");
    return file != nullptr && fputs("other bytes", file) >= 0 && fclose(file) == 0 ? 0 : -1;
  };
  const std::string cannot_serve =
      "Status: 500 Internal Server Error\r\nContent-Type: "
      "application/json\r\n\r\n" +
      kova::webapi::ErrorEnvelope(500);
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string output;
    bool locked;  // the lock was had: its handle is not -1
  } cases[] = {
      {"another file renamed into place", [&](const std::string& p) { replace(p, write_spare); },
       SentIcon("other bytes", 60), true},
      {"the same file written in place",
       [](const std::string& p) {
         FILE* file = fopen(p.c_str(), "w");
         if (file == nullptr || fputs("new bytes", file) < 0 || fclose(file) != 0) _exit(98);
       },
       SentIcon("new bytes", 60), true},
      // Another holder of the exclusive lock (a descriptor of its own, never closed before the
      // child ends) keeps it past the wait, which is made as short as can be.
      {"the lock held elsewhere past the wait",
       [](const std::string& p) {
         const int holder = open(p.c_str(), O_RDONLY | O_CLOEXEC);
         if (holder < 0 || flock(holder, LOCK_EX) != 0 || setenv("KOVA_LOCK_WAIT_MS", "0", 1) != 0)
           _exit(98);
       },
       SentIcon("icon bytes", 60), false},
      // The download and the lock refuse these themselves, without waiting on them.
      {"a FIFO renamed into place",
       [&](const std::string& p) { replace(p, [](const char* at) { return mkfifo(at, 0644); }); },
       cannot_serve, false},
      {"nothing", [](const std::string& p) { unlink(p.c_str()); }, cannot_serve, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir files;
    const std::string path = files.Write("icon.png", "icon bytes");
    ChildRun run = Send(files, path, 60, c.change);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.returned, "") << "it returned";
    EXPECT_EQ(run.output, c.output);
    ASSERT_EQ(run.trace.size(), 5u);
    EXPECT_EQ(run.trace[2], "PMSLockFile " + path);
    EXPECT_EQ(run.trace[3], "APIDownload::Output " + path);
    EXPECT_EQ(run.trace[4].rfind("PMSUnlockFile ", 0), 0u) << run.trace[4];
    EXPECT_EQ(run.trace[4] != "PMSUnlockFile -1", c.locked) << run.trace[4];
  }
}

TEST(SendIconFile, EndsWithStatusZeroEvenWhenTheSendingFails) {
  TempDir files;
  const std::string path = files.Write("icon.png", "icon bytes");
  ChildRun run = RunInApplianceRoot(
      files.path(),
      [&] {
        kova::webapi::SetDownloadOutput(-1, true);  // nothing can be written
        return SendIconFile(path.c_str(), 60, IconOrigin::kBackupCache) ? "true" : "false";
      },
      Privileges::kDrop);
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.returned, "");
  ASSERT_EQ(run.trace.size(), 5u);
  EXPECT_EQ(run.trace[3].rfind("APIDownload::Output ", 0), 0u) << run.trace[3];
  EXPECT_EQ(run.trace[4].rfind("PMSUnlockFile ", 0), 0u) << "unlocked all the same";
}

}  // namespace
