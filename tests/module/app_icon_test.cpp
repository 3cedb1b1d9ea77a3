// The icon lookup: which file is tried in which order, with which cache lifetime.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "appliance/state/appliance_state.h"
#include "module/handlers.h"
#include "tests/module/appliance_child.h"
#include "tests/module/handler_call.h"
#include "tests/module/icon_root.h"
#include "tests/module/json_literal.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup_test::ChildRun;
using appbackup_test::kBodyReturned;
using appbackup_test::kBuiltInDir;
using appbackup_test::kCacheDir;
using appbackup_test::kFallbackFile;
using appbackup_test::Privileges;
using appbackup_test::RunInApplianceRoot;
using appbackup_test::SentIcon;
using kova::testing::TempDir;

constexpr int kLong = 2592000;
constexpr int kShort = 60;

// Runs the handler in a child that sees `root`; when the handler returns, the child passes
// back what it left on the response. `on_lock` runs when the file is about to be sent.
ChildRun GetIcon(const TempDir& root, const Json::Value& params,
                 std::function<void(const std::string&)> on_lock = nullptr) {
  return RunInApplianceRoot(
      root.path(),
      [&] {
        kova::appliance::SetLockHook(on_lock);
        KOVA::APIRequest request(params);
        KOVA::APIResponse response;
        AppGetIcon_v1(&request, &response);
        return std::string(response.IsOutputEnabled() ? "output on" : "output off") +
               ", answers " + std::to_string(response.AnswerCount());
      },
      Privileges::kDrop);
}

// The backup service's answers for cached icon paths, in the order they were asked.
std::vector<std::string> CachePathRequests(const ChildRun& run) {
  std::vector<std::string> requests;
  for (const std::string& line : run.trace) {
    if (line.rfind("KOVAAppBkpIconTmpPathGet", 0) == 0) requests.push_back(line);
  }
  return requests;
}

class AppIconTest : public testing::Test {
 protected:
  void SetUp() override {
    root_.Write(std::string(kBuiltInDir) + "app_MariaDB.png", "built-in MariaDB");
    root_.Write(std::string(kBuiltInDir) + "app_Gardeon.png", "built-in Gardeon");
    // Not a listed application: never sent, though the file is there.
    root_.Write(std::string(kBuiltInDir) + "app_notes.png", "built-in notes, unlisted");
    root_.Write(std::string(kCacheDir) + "Gardeon/1.0.png", "cached Gardeon 1.0");
    root_.Write(std::string(kCacheDir) + "Vistrel/default.png", "cached Vistrel");
    root_.Write(std::string(kCacheDir) + "notes/default.png", "cached notes");
    root_.Write(std::string(kCacheDir) + "locked/default.png", "cached locked", 0000);
    root_.Write(kFallbackFile, "fallback");
  }

  TempDir root_;
};

TEST_F(AppIconTest, SendsTheFirstReadableIconInLookupOrder) {
  const struct {
    const char* name;
    const char* params;
    const char* sent;
    int max_age;
    std::vector<std::string> cache_requests;
  } cases[] = {
      {"built-in, service not asked", R"({"app_name":"MariaDB"})", "built-in MariaDB", kLong, {}},
      {"version skips the built-in icon", R"({"app_name":"Gardeon","app_version":"1.0"})",
       "cached Gardeon 1.0", kLong, {"KOVAAppBkpIconTmpPathGet Gardeon 1.0"}},
      {"then the fallback", R"({"app_name":"Gardeon","app_version":"2.0"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet Gardeon 2.0"}},
      {"no built-in file: cached default", R"({"app_name":"Vistrel"})", "cached Vistrel", kLong,
       {"KOVAAppBkpIconTmpPathGet Vistrel"}},
      {"unlisted name: no built-in attempt", R"({"app_name":"notes"})", "cached notes", kLong,
       {"KOVAAppBkpIconTmpPathGet notes"}},
      {"list compared with case", R"({"app_name":"mariadb"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet mariadb"}},
      {"slash removed from the name", R"({"app_name":"Maria/DB"})", "built-in MariaDB", kLong, {}},
      {"NUL removed from the name", R"({"app_name":"Maria\u0000DB"})", "built-in MariaDB", kLong,
       {}},
      {"version '/' counts as empty", R"({"app_name":"MariaDB","app_version":"/"})",
       "built-in MariaDB", kLong, {}},
      {"version '..' counts as empty", R"({"app_name":"MariaDB","app_version":".."})",
       "built-in MariaDB", kLong, {}},
      {"slashes never reach the service", R"({"app_name":"a/b","app_version":"1/2"})",
       "fallback", kShort, {"KOVAAppBkpIconTmpPathGet ab 12"}},
      {"'.' passes unchanged", R"({"app_name":"."})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet ."}},
      {"backslash passes unchanged", R"({"app_name":"a\\b"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet a\\x5cb"}},
      {"cached but unreadable", R"({"app_name":"locked"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet locked"}},
      {"unknown application", R"({"app_name":"nothing","app_version":"3"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet nothing 3"}},
      {"empty name", R"({"app_name":""})", "fallback", kShort, {}},
      {"name '/'", R"({"app_name":"/"})", "fallback", kShort, {}},
      {"name '//'", R"({"app_name":"//"})", "fallback", kShort, {}},
      {"name '..'", R"({"app_name":".."})", "fallback", kShort, {}},
      {"name '..' and a NUL", R"({"app_name":"..\u0000"})", "fallback", kShort, {}},
      // Only without the check: anything but a string is no name, and no version.
      {"name not a string", R"({"app_name":{"a":"MariaDB"}})", "fallback", kShort, {}},
      {"version not a string", R"({"app_name":"MariaDB","app_version":[1]})", "built-in MariaDB",
       kLong, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun run = GetIcon(root_, appbackup_test::JsonLiteral(c.params));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, 0) << run.returned;
    EXPECT_EQ(run.output, SentIcon(c.sent, c.max_age));
    EXPECT_EQ(CachePathRequests(run), c.cache_requests);
  }
}

TEST(AppIcon, ReturnsWhenNoFileCanBeRead) {
  TempDir empty_root;
  const struct {
    const char* name;
    const char* params;
    const char* left;
  } cases[] = {
      {"name given: output turned off", R"({"app_name":"MariaDB"})", "output off, answers 0"},
      {"empty name: response untouched", R"({"app_name":"/"})", "output on, answers 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun run = GetIcon(empty_root, appbackup_test::JsonLiteral(c.params));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, kBodyReturned);
    EXPECT_EQ(run.returned, c.left);
    EXPECT_EQ(run.output, "");
  }
}

// What the backup service's cache holds comes from backups: whatever lies at an icon path that
// is not a regular file the process can read counts as unreadable, and the lookup goes on.
class HostileIconTest : public testing::Test {
 protected:
  void SetUp() override {
    decoy_ = outside_.Write("decoy.png", "decoy bytes");
    outside_.Write("folder/default.png", "decoy in a folder");
    outside_.Write("folder/secret.png", "decoy secret");
  }

  void Link(const TempDir& root, const std::string& target, const std::string& at) const {
    root.Write(at, "");
    const std::string path = root.path() + "/" + at;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << at;
  }
  void Folder(const TempDir& root, const std::string& at) const { root.Write(at + "/inside", "x"); }
  void Fifo(const TempDir& root, const std::string& at) const {
    root.Write(at, "");
    const std::string path = root.path() + "/" + at;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << at;
  }

  TempDir outside_;
  std::string decoy_;
};

TEST_F(HostileIconTest, AnythingButAReadableRegularFileFallsThroughToTheNextIcon) {
  const std::string cached = std::string(kCacheDir) + "notes/default.png";
  const std::string built_in = std::string(kBuiltInDir) + "app_MariaDB.png";
  // Puts `what` at `path` below the root, in place of what was there.
  const auto replace = [](const std::string& root, const std::string& path,
                          const std::function<int(const char*)>& what) {
    const std::string at = root + "/" + path;
    const std::string spare = at + ".new";
    if (what(spare.c_str()) != 0 || rename(spare.c_str(), at.c_str()) != 0) {
      perror("replacing the icon");
      _exit(98);
    }
  };
  const struct {
    const char* name;
    std::function<void(const TempDir&)> plant;
    const char* params;
    const char* sent;  // nullptr: nothing sent, the handler returns
    int max_age;
    // Runs when the file that passed the look is about to be sent; given the root's path.
    std::function<void(const std::string&)> on_lock = nullptr;
  } cases[] = {
      {"cached icon links to a file outside the root",
       [&](const TempDir& root) { Link(root, decoy_, cached); }, R"({"app_name":"notes"})",
       "fallback", kShort},
      {"cached icon links to another cached icon",
       [&](const TempDir& root) {
         root.Write(std::string(kCacheDir) + "photo/default.png", "cached photo");
         Link(root, "../photo/default.png", cached);
       },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"application folder links outside the root",
       [&](const TempDir& root) {
         Link(root, outside_.path() + "/folder", std::string(kCacheDir) + "evil");
       },
       R"({"app_name":"evil","app_version":"secret"})", "fallback", kShort},
      {"cached icon links to a folder",
       [&](const TempDir& root) { Link(root, outside_.path() + "/folder", cached); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon is a folder", [&](const TempDir& root) { Folder(root, cached); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon is a FIFO", [&](const TempDir& root) { Fifo(root, cached); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon cannot be read",
       [&](const TempDir& root) { root.Write(cached, "cached notes", 0000); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon replaced by a link to the decoy while sent",
       [&](const TempDir& root) { root.Write(cached, "cached notes"); }, R"({"app_name":"notes"})",
       "cached notes", kLong,
       [&](const std::string& root) {
         replace(root, cached, [&](const char* at) { return symlink(decoy_.c_str(), at); });
       }},
      {"cached icon replaced by a FIFO while sent",
       [&](const TempDir& root) { root.Write(cached, "cached notes"); }, R"({"app_name":"notes"})",
       "cached notes", kLong,
       [&](const std::string& root) {
         replace(root, cached, [](const char* at) { return mkfifo(at, 0644); });
       }},
      {"built-in icon is a folder: the cached one",
       [&](const TempDir& root) {
         Folder(root, built_in);
         root.Write(std::string(kCacheDir) + "MariaDB/default.png", "cached MariaDB");
       },
       R"({"app_name":"MariaDB"})", "cached MariaDB", kLong},
      {"built-in icon is a FIFO: the cached one",
       [&](const TempDir& root) {
         Fifo(root, built_in);
         root.Write(std::string(kCacheDir) + "MariaDB/default.png", "cached MariaDB");
       },
       R"({"app_name":"MariaDB"})", "cached MariaDB", kLong},
      // The web interface's own folders are the appliance's: links there are followed.
      {"built-in icon through a link in the web folder",
       [&](const TempDir& root) {
         root.Write("usr/kova/kovaman/webman/shared/mariadb.png", "linked MariaDB");
         Link(root, "../../../shared/mariadb.png", built_in);
       },
       R"({"app_name":"MariaDB"})", "linked MariaDB", kLong},
      {"generic icon through a link in the web folder",
       [&](const TempDir& root) {
         root.Write("usr/kova/kovaman/webman/shared/generic.png", "linked fallback");
         Link(root, "../../../shared/generic.png", kFallbackFile);
       },
       R"({"app_name":"notes"})", "linked fallback", kShort},
      {"generic icon is a FIFO: nothing sent",
       [&](const TempDir& root) { Fifo(root, kFallbackFile); }, R"({"app_name":"notes"})",
       nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    root.Write(std::string(kBuiltInDir) + "app_Gardeon.png", "built-in Gardeon");
    root.Write(kFallbackFile, "fallback");
    c.plant(root);
    const std::string root_path = root.path();
    ChildRun run = GetIcon(root, appbackup_test::JsonLiteral(c.params),
                           c.on_lock ? [&](const std::string&) { c.on_lock(root_path); }
                                     : std::function<void(const std::string&)>());
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output.find("decoy"), std::string::npos) << run.output;
    if (c.sent == nullptr) {
      EXPECT_EQ(run.exit_status, kBodyReturned);
      EXPECT_EQ(run.returned, "output off, answers 0");
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_EQ(run.exit_status, 0) << run.returned;
      EXPECT_EQ(run.output, SentIcon(c.sent, c.max_age));
    }
  }
}

}  // namespace
