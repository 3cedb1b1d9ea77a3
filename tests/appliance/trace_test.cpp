/*
 * Runs a row of platform calls with tracing directed to a file in a temporary folder, then
 * compares the whole file with the text expected. The state is installed first, tracing is
 * switched on for the calls in the middle, and it is switched off before the descriptor is closed.
 * Comparing the whole text also catches extra lines and a changed order.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "appliance/state/appliance_state.h"
#include "platform/api_download.h"
#include "platform/backup_service.h"
#include "platform/klib.h"
#include "platform/package_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// One line a call, arguments escaped so that each stays one word; never the password.
TEST(Trace, OneLinePerCallWithoutThePassword) {
  kova::testing::TempDir dir;
  const std::string trace = dir.path() + "/trace";
  const std::string icon = dir.Write("icon.png", "x");
  kova::appliance::State state;
  state.mysql_password_hash = "$6$saltsalt$notreallyahash";
  kova::appliance::Reset(state);
  int fd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  kova::appliance::SetTraceFd(fd);

  KLIBCSzList* list = KLIBCSzListAlloc(1024);
  KOVABackupAppList(&list);
  KOVABackupAppShareGet("my app\n", &list);
  int flag = 1;
  KLIBShareIsExist("web", &flag);
  MySQLPassSet("hunter2");
  // An empty second argument adds no word to the line, while "1.0" in the next call adds one.
  KOVA::Backup::KOVAAppBkpIconTmpPathGet("photo", "");
  KOVA::Backup::KOVAAppBkpIconTmpPathGet("photo", "1.0");
  int handle = KOVAPackageTool::PMSLockFile(icon.c_str(), false);
  KOVAPackageTool::PMSUnlockFile(handle);
  KLIBCSzListFree(list);

  // -1 stops tracing while fd is still open, so the call that follows must leave no line.
  kova::appliance::SetTraceFd(-1);
  KOVABackupMySQLVolumeCheck();  // not traced any more
  close(fd);
  // The space and the line end inside "my app\n" appear as \x20 and \x0a.
  const std::string expected = "KLIBCSzListAlloc 1024\n"
                               "KOVABackupAppList\n"
                               "KOVABackupAppShareGet my\\x20app\\x0a\n"
                               "KLIBShareIsExist web\n"
                               "MySQLPassSet\n"
                               "KOVAAppBkpIconTmpPathGet photo\n"
                               "KOVAAppBkpIconTmpPathGet photo 1.0\n"
                               "PMSLockFile " + icon + "\n"
                               "PMSUnlockFile " + std::to_string(handle) + "\n"
                               "KLIBCSzListFree\n";
  const std::string got = kova::testing::ReadFile(trace);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.find("hunter2"), std::string::npos);
  kova::appliance::Reset();
}

}  // namespace
