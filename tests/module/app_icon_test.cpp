// The icon lookup: which file is tried in which order, with which cache lifetime.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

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
// back what it left on the response.
ChildRun GetIcon(const TempDir& root, const Json::Value& params) {
  return RunInApplianceRoot(
      root.path(),
      [&] {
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

}  // namespace
