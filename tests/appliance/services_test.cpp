// The backup service, the share and file tests and the file lock, each against a state.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "appliance/klib/list_accounting.h"
#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"
#include "platform/klib.h"
#include "platform/package_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kova::appliance::App;
using kova::appliance::Calls;
using kova::appliance::State;

// Copies the strings, so the result stays valid when the list is filled again or freed.
std::vector<std::string> Items(const KLIBCSzList* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->nItem; ++i) items.push_back(list->pszItem[i]);
  return items;
}

// After the name come installed, then backup. "hidden" is installed but not for backup and "gone"
// is the reverse, so a service that tests the wrong flag gives a visibly wrong answer. Asking for
// the shares of "notes", or testing the share "broken", fails by the faults set below.
State ExampleState() {
  State state;
  state.apps = {
      {"photo", true, true, {"photo", "web"}},
      {"notes", true, true, {"notes"}},
      {"hidden", true, false, {"hidden"}},
      {"gone", false, true, {}},
      {"mysql", true, true, {}},
  };
  state.shares = {"photo", "web"};
  state.faults.app_share_get = {"notes"};
  state.faults.share_test = {"broken"};
  state.mysql_volume_check = -3;
  state.surveillance_version_check = 0;
  return state;
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    kova::appliance::Reset(ExampleState());
    // Counted before the allocation, so that TearDown, after its free, expects the same number; a
    // list that a service leaks or frees twice would upset it.
    live_ = kova::klib::LiveLists();
    list_ = KLIBCSzListAlloc(1024);
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    // The services take the address of list_, so the list freed is the one it points to at the end
    // of the test.
    KLIBCSzListFree(list_);
    EXPECT_EQ(kova::klib::LiveLists(), live_);
    kova::appliance::Reset();
  }

  KLIBCSzList* list_ = nullptr;
  int live_ = 0;
};

TEST_F(Services, AppListGivesBackupAppsInStateOrder) {
  ASSERT_EQ(KOVABackupAppList(&list_), 0);
  // "hidden" is left out because its backup flag is false. "gone" stays although it is not
  // installed: the list does not look at that flag.
  EXPECT_EQ(Items(list_), (std::vector<std::string>{"photo", "notes", "gone", "mysql"}));
  EXPECT_EQ(Calls().app_list_calls, 1);
}

TEST_F(Services, AppListFault) {
  // The fault is set in the live state after SetUp, and the next call obeys it. The failed call
  // adds nothing to the list, yet it is counted.
  kova::appliance::Current().faults.app_list = true;
  EXPECT_EQ(KOVABackupAppList(&list_), -1);
  EXPECT_EQ(list_->nItem, 0);
  EXPECT_EQ(Calls().app_list_calls, 1);
}

// Fills append: a caller that does not empty the list between applications sees it.
TEST_F(Services, ShareGetAppendsTheAppsShares) {
  // An unknown name is no error: it gives 0 and adds nothing. "Photo" counts as unknown since
  // names match by case, and the faulty "notes" gives -1 with the list as it was. The last row
  // asks for "photo" again and doubles its two shares to four items.
  struct {
    const char* app;
    int result;
    std::vector<std::string> items;  // after this call, without emptying
  } cases[] = {
      {"photo", 0, {"photo", "web"}},
      {"unknown", 0, {"photo", "web"}},
      {"Photo", 0, {"photo", "web"}},
      {"notes", -1, {"photo", "web"}},
      {"photo", 0, {"photo", "web", "photo", "web"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KOVABackupAppShareGet(c.app, &list_), c.result) << c.app;
    EXPECT_EQ(Items(list_), c.items) << c.app;
  }
  EXPECT_EQ(Calls().share_get_calls, 5);
}

TEST_F(Services, AppExistMeansAnInstalledEntry) {
  // "hidden" exists because installed alone decides, whatever the backup flag says; "gone" has an
  // entry but does not exist.
  struct {
    const char* app;
    bool exists;
  } cases[] = {{"photo", true}, {"hidden", true}, {"gone", false}, {"unknown", false},
               {"PHOTO", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(KOVABkpIsAppExist(c.app) != 0, c.exists) << c.app;
  EXPECT_EQ(Calls().app_exist_calls, 6);
}

TEST_F(Services, ShareTestLeavesOrClearsTheFlag) {
  struct {
    const char* share;
    int result;
    int flag;
  } cases[] = {{"photo", 0, 1}, {"web", 0, 1}, {"music", 0, 0}, {"Photo", 0, 0},
               {"broken", -1, 1}};
  for (const auto& c : cases) {
    // The flag starts at 1 so that a cleared flag can be told from an untouched one. "music" gives
    // 0 and clears it; "broken" gives -1 and leaves 1, so the flag means something only after the
    // result has been checked.
    int flag = 1;
    EXPECT_EQ(KLIBShareIsExist(c.share, &flag), c.result) << c.share;
    EXPECT_EQ(flag, c.flag) << c.share;
  }
  EXPECT_EQ(Calls().share_tests, 5);
}

TEST_F(Services, ChecksAnswerFromTheState) {
  EXPECT_EQ(KOVABackupMySQLVolumeCheck(), -3);
  EXPECT_EQ(KOVABackupSurveillanceVersionCheck(), 0);
  // Changed in place without a Reset, so the counts run on to 2 for each check.
  kova::appliance::Current().mysql_volume_check = 0;
  kova::appliance::Current().surveillance_version_check = 1;
  EXPECT_EQ(KOVABackupMySQLVolumeCheck(), 0);
  EXPECT_EQ(KOVABackupSurveillanceVersionCheck(), 1);
  EXPECT_EQ(Calls().volume_checks, 2);
  EXPECT_EQ(Calls().version_checks, 2);
}

TEST(BackupIconCache, PathOfTheCachedIcon) {
  kova::appliance::Reset();
  // An empty version falls back to "default". An empty name is not replaced: its place in the path
  // stays empty, which gives the double slash.
  struct {
    const char* name;
    const char* version;
    const char* path;
  } cases[] = {
      {"photo", "1.2-3", "/var/cache/kova/backup/icon/photo/1.2-3.png"},
      {"photo", "", "/var/cache/kova/backup/icon/photo/default.png"},
      {"", "", "/var/cache/kova/backup/icon//default.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KOVA::Backup::KOVAAppBkpIconTmpPathGet(c.name, c.version), c.path) << c.name;
  }
  EXPECT_EQ(Calls().icon_path_requests, 3);
}

TEST(FileExist, LooksAtTheRealFileSystem) {
  kova::testing::TempDir dir;
  const std::string file = dir.Write("usr/marker", "");
  EXPECT_NE(KLIBCFileExist(file.c_str()), 0);
  // A folder counts as existing too; the test is not limited to regular files.
  EXPECT_NE(KLIBCFileExist(dir.path().c_str()), 0);
  EXPECT_EQ(KLIBCFileExist((dir.path() + "/missing").c_str()), 0);
  EXPECT_EQ(KLIBCFileExist(""), 0);
}

// flock locks belong to the open file description, so this fresh open conflicts with a lock held
// elsewhere in the same process. Closing the descriptor drops the lock again, so the probe leaves
// none behind.
bool CanLockExclusively(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return locked;
}

TEST(FileLock, SharedLockHeldUntilUnlock) {
  kova::appliance::Reset();
  kova::testing::TempDir dir;
  const std::string file = dir.Write("icon.png", "x");
  const int handle = KOVAPackageTool::PMSLockFile(file.c_str(), false);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(CanLockExclusively(file));
  const int second = KOVAPackageTool::PMSLockFile(file.c_str(), false);  // readers share it
  EXPECT_GE(second, 0);
  KOVAPackageTool::PMSUnlockFile(second);
  KOVAPackageTool::PMSUnlockFile(handle);
  // Unlocking must close the descriptor as well as drop the lock; EBADF shows that the number is
  // no longer open.
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(CanLockExclusively(file));
  EXPECT_EQ(KOVAPackageTool::PMSLockFile((dir.path() + "/missing").c_str(), false), -1);
  EXPECT_EQ(KOVAPackageTool::PMSLockFile(nullptr, false), -1);
  KOVAPackageTool::PMSUnlockFile(-1);
  // Attempts are counted, not successes: two locks were had, and the missing file and the null
  // path make four. The unlock of -1 counts likewise, for three.
  EXPECT_EQ(Calls().locks, 4);
  EXPECT_EQ(Calls().unlocks, 3);
}

// A lock that another holder keeps is waited for up to KOVA_LOCK_WAIT_MS and then fails (-1,
// the descriptor closed); one released within the wait is had.
TEST(FileLock, HeldLockIsWaitedForABoundedTime) {
  struct Case {
    const char* name;
    const char* wait_ms;
    int release_after_ms;  // -1: held to the end
    bool had;
  };
  const Case cases[] = {
      {"held throughout", "300", -1, false},
      {"no wait at all", "0", -1, false},
      {"released within the wait", "3000", 100, true},
  };
  kova::testing::TempDir dir;
  const std::string file = dir.Write("icon.png", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the counts and the state before the wait is set for this case.
    kova::appliance::Reset();
    ASSERT_EQ(setenv("KOVA_LOCK_WAIT_MS", c.wait_ms, 1), 0);
    const int holder = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive lock on a descriptor of its own, so that the shared lock asked for below has to
    // wait.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // Started before the releasing thread, so the time measured covers its whole sleep and cannot
    // come out below 100 ms.
    const auto start = std::chrono::steady_clock::now();
    std::thread releaser;
    // With -1 no thread is started, and the lock stays until the holder is closed.
    if (c.release_after_ms >= 0)
      releaser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
        flock(holder, LOCK_UN);
      });
    const int handle = KOVAPackageTool::PMSLockFile(file.c_str(), false);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start).count();
    // The thread uses the holder and the case by reference, so it must end before the descriptor
    // is closed and the loop moves on.
    if (releaser.joinable()) releaser.join();
    EXPECT_EQ(handle >= 0, c.had);
    if (c.had) {
      EXPECT_GE(waited, c.release_after_ms);
    } else {
      // A failed attempt must use up its wait, but with at most a second of slack: for "300" the
      // time lies from 300 up to, not including, 1300 ms. For "0" just the upper bound bites.
      EXPECT_GE(waited, atol(c.wait_ms));
      EXPECT_LT(waited, atol(c.wait_ms) + 1000) << "the wait passed its bound";
    }
    // The handle is -1 in the failed cases, which the unlock accepts, as the test above shows.
    KOVAPackageTool::PMSUnlockFile(handle);
    close(holder);
  }
  // The variable belongs to the whole process, so later tests would otherwise wait by the last
  // case's 3000 ms.
  unsetenv("KOVA_LOCK_WAIT_MS");
}

}  // namespace
