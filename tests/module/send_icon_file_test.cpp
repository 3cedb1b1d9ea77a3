// Sending one icon file: the read test, the headers, the lock around the sending, the end.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appliance/webapi/host_output.h"
#include "icon/send_icon_file.h"
#include "tests/module/appliance_child.h"
#include "tests/module/icon_root.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup::SendIconFile;
using appbackup_test::ChildRun;
using appbackup_test::kBodyReturned;
using appbackup_test::Privileges;
using appbackup_test::RunInApplianceRoot;
using appbackup_test::SentIcon;
using kova::testing::TempDir;

ChildRun Send(const TempDir& files, const std::string& path, int max_age) {
  return RunInApplianceRoot(
      files.path(),
      [&] { return SendIconFile(path.c_str(), max_age) ? "true" : "false"; },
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
    // The bytes come through the descriptor that passed the test, not the path again.
    EXPECT_EQ(run.trace[3].rfind("APIDownload::Output /proc/self/fd/", 0), 0u) << run.trace[3];
    EXPECT_EQ(run.trace[4].rfind("PMSUnlockFile ", 0), 0u) << run.trace[4];
    EXPECT_NE(run.trace[4], "PMSUnlockFile -1") << "the lock was not taken";
  }
}

TEST(SendIconFile, ReturnsFalseWithNothingSetForAFileItRefuses) {
  TempDir files;
  files.Write("locked.png", "secret", 0000);
  files.Write("folder/inside", "x");
  ASSERT_EQ(mkfifo((files.path() + "/fifo.png").c_str(), 0644), 0);
  for (const std::string name : {"missing.png", "locked.png", "folder", "fifo.png"}) {
    SCOPED_TRACE(name);
    ChildRun run = Send(files, files.path() + "/" + name, 60);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, kBodyReturned);
    EXPECT_EQ(run.returned, "false");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.trace, std::vector<std::string>()) << "no header, type or lock";
  }
}

TEST(SendIconFile, EndsWithStatusZeroEvenWhenTheSendingFails) {
  TempDir files;
  const std::string path = files.Write("icon.png", "icon bytes");
  ChildRun run = RunInApplianceRoot(
      files.path(),
      [&] {
        kova::webapi::SetDownloadOutput(-1, true);  // nothing can be written
        return SendIconFile(path.c_str(), 60) ? "true" : "false";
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
