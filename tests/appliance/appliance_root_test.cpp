// The appliance root is entered in a child process; the parent's view must stay the machine's.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "appliance/rootfs/appliance_root.h"
#include "tests/support/temp_dir.h"

namespace {

using kova::testing::ReadFile;

// stat follows symbolic links, and a failure for another reason, such as a folder that may not be
// searched, counts as absent too.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Runs in the child: each failed expectation is reported on standard error and in the status.
[[noreturn]] void EnterAndLook(const std::string& root) {
  int failures = 0;
  // Counts failures instead of stopping at the first, so one run of the child reports all the
  // views that are wrong.
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) {
      fprintf(stderr, "FAILED: %s\n", what.c_str());
      ++failures;
    }
  };
  std::string error;
  if (!kova::appliance::EnterApplianceRoot(root, &error)) {
    fprintf(stderr, "FAILED: EnterApplianceRoot: %s\n", error.c_str());
    // Status 2 tells a refused entry apart from status 1, a wrong view after entry. _exit skips
    // the exit handlers that the child has copied from the test process.
    _exit(2);
  }
  expect(ReadFile("/usr/kova/kovaman/webman/app.png") == "built-in",
         "a file of DIR/usr/kova shows");
  expect(Exists("/var/packages/MariaDB/enabled"), "the marker of DIR/var/packages shows");
  expect(Exists("/usr/bin/env") && Exists("/usr/lib"), "the machine's /usr is still there");
  expect(Exists("/var/tmp") || Exists("/var/lib"), "the machine's /var is still there");
  // The error_code overloads keep a missing folder from throwing: is_directory then gives false,
  // and is_empty is not asked.
  std::error_code ec;
  expect(std::filesystem::is_directory("/var/cache/kova", ec) &&
             std::filesystem::is_empty("/var/cache/kova", ec),
         "a subtree missing from the root shows as an empty folder");
  // The test writes appliance.json at the top of DIR, beside usr and var, so it would turn up here
  // if DIR itself were laid over /usr/kova.
  expect(!Exists("/usr/kova/appliance.json") && !Exists("/usr/kova/var"),
         "only the three trees are shown");
  // mkdir is tried only when access grants writing; a refusal from either one passes.
  expect(access("/usr/kova/kovaman", W_OK) != 0 || mkdir("/usr/kova/new", 0755) != 0,
         "the trees are read-only");
  _exit(failures == 0 ? 0 : 1);
}

TEST(ApplianceRoot, ShowsTheTreesOnlyInTheChild) {
  // A /usr/kova of the machine's own would make the last two checks meaningless, so the test stops
  // here before it writes anything.
  ASSERT_FALSE(Exists("/usr/kova")) << "this machine has a /usr/kova of its own";
  kova::testing::TempDir root;
  root.Write("usr/kova/kovaman/webman/app.png", "built-in");
  root.Write("var/packages/MariaDB/enabled", "");
  root.Write("appliance.json", "{}");
  // EXPECT_EXIT runs the call in a child process, which keeps the changed view out of this one.
  // The empty pattern accepts whatever the child prints.
  EXPECT_EXIT(EnterAndLook(root.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(Exists("/usr/kova"));
  EXPECT_FALSE(Exists("/var/packages/MariaDB"));
}

TEST(ApplianceRoot, RefusesARootThatIsNotAFolder) {
  kova::testing::TempDir dir;
  const std::string file = dir.Write("file", "");
  // A missing path and a regular file must give the same message, with the path as it was passed
  // in.
  for (const std::string& path : {dir.path() + "/missing", file}) {
    std::string error;
    EXPECT_FALSE(kova::appliance::EnterApplianceRoot(path, &error)) << path;
    EXPECT_EQ(error, "appliance root " + path + ": not a folder");
  }
}

}  // namespace
