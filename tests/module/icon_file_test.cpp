// Which files may be sent as an icon, by the origin of their path: every kind of file at each
// origin, links in the file's own folder, out of it and in the folders on the way.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "icon/icon_file.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup::IconOrigin;
using appbackup::IsSendableIcon;
using kova::testing::TempDir;

class IconFileTest : public testing::Test {
 protected:
  void SetUp() override {
    files_.Write("outside/decoy.png", "decoy");
    files_.Write("outside/folder/icon.png", "elsewhere");
    files_.Write("cache/other/icon.png", "other");
    files_.Write("cache/app/icon.png", "icon");
    files_.Write("cache/app/folder/inside", "x");
    ASSERT_EQ(mkfifo(At("cache/app/fifo").c_str(), 0644), 0);
    Link("icon.png", "cache/app/same");
    Link("./icon.png", "cache/app/dot-same");
    Link(At("cache/app/icon.png"), "cache/app/same-by-full-path");
    Link(At("outside/decoy.png"), "cache/app/out");
    Link("../other/icon.png", "cache/app/up-and-over");
    Link("folder", "cache/app/to-folder");
    Link("fifo", "cache/app/to-fifo");
    Link("/dev/null", "cache/app/to-device");
    Link("gone.png", "cache/app/dangling");
    Link("same", "cache/app/chain");
    Link("out", "cache/app/chain-out");
    Link("loop-b", "cache/app/loop-a");
    Link("loop-a", "cache/app/loop-b");
    Link("app", "cache/kept");
    Link(At("outside/folder"), "cache/away");
  }

  std::string At(const std::string& relative) const { return files_.path() + "/" + relative; }
  void Link(const std::string& target, const std::string& at) const {
    ASSERT_EQ(symlink(target.c_str(), At(at).c_str()), 0) << at;
  }

  TempDir files_;
};

TEST_F(IconFileTest, SendsRegularFilesFollowingTheLinksItsOriginAllows) {
  const struct {
    const char* path;
    bool web_interface;
    bool backup_cache;
  } cases[] = {
      // clang-format off
      // path                        web    cache
      {"cache/app/icon.png",         true,  true},   // a regular file
      {"cache/app/missing.png",      false, false},
      {"cache/app/folder",           false, false},
      {"cache/app/fifo",             false, false},  // looked at, never opened
      {"cache/app/",                 false, false},  // the folder itself
      {"cache/app/..",               false, false},
      {"cache/app/same",             true,  true},   // a link to a file of the same folder
      {"cache/app/dot-same",         true,  true},   // the same, as ./icon.png
      {"cache/app/chain",            true,  true},   // two such links in a row
      {"cache/app/same-by-full-path", true, false},  // names the folder again from the top
      {"cache/app/out",              true,  false},  // a link to a file elsewhere
      {"cache/app/up-and-over",      true,  false},  // ../other/icon.png
      {"cache/app/chain-out",        true,  false},  // in the folder, then out of it
      {"cache/app/to-folder",        false, false},
      {"cache/app/to-fifo",          false, false},
      {"cache/app/to-device",        false, false},
      {"cache/app/dangling",         false, false},
      {"cache/app/loop-a",           false, false},
      {"cache/kept/icon.png",        true,  true},   // behind a linked folder of the cache
      {"cache/kept/same",            true,  true},
      {"cache/kept/out",             true,  false},
      {"cache/away/icon.png",        true,  true},   // behind a folder linked elsewhere
      // clang-format on
  };
  for (const auto& c : cases) {
    const std::string path = At(c.path);
    EXPECT_EQ(IsSendableIcon(path.c_str(), IconOrigin::kWebInterface), c.web_interface)
        << c.path << " from the web interface's folders";
    EXPECT_EQ(IsSendableIcon(path.c_str(), IconOrigin::kBackupCache), c.backup_cache)
        << c.path << " from the backup cache";
  }
}

// A relative path is taken from the working folder, as open takes it.
TEST_F(IconFileTest, TakesARelativePathFromTheWorkingFolder) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(At("cache/app").c_str()), 0);
  const bool same = IsSendableIcon("same", IconOrigin::kBackupCache);
  const bool out = IsSendableIcon("out", IconOrigin::kBackupCache);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(same);
  EXPECT_FALSE(out);
}

}  // namespace
