// The two exported tables as the host walks them: every method of the three web APIs has its
// row in each, and each row reaches the check and the handler that serve its method. Which
// function a row names is found out by what it does, not by comparing it with the source's
// table, so that two rows swapped, a method left out or misspelt, or a row that reaches
// another method's check or handler all fail here.
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <json/json.h>

#include "appliance/state/appliance_state.h"
#include "module/api_tables.h"
#include "tests/module/appliance_child.h"
#include "tests/module/handler_call.h"
#include "tests/module/json_literal.h"
#include "tests/module/response_answer.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup_test::CallCheck;
using appbackup_test::CallHandler;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;
using Key = std::tuple<std::string, int, std::string>;

// The web APIs' methods, and what their check and handler answer to the probes below.
struct Method {
  const char* api;
  const char* method;
  const char* check_empty;  // the check's answer to {}
  const char* check_probe;  // and to kCheckProbe
  const char* handler;      // the handler's answer to kHandlerProbe on kProbeAppliance
};

constexpr char kPasses[] = "passes";
constexpr char kCheckProbe[] = R"({"mysql_pwd":1,"node":"app_root"})";
constexpr char kHandlerProbe[] =
    R"({"app_name":"x","node":"app_root","app_list":[{"name":"notes","depend_shares":["given"]}]})";

// clang-format off
const Method kMethods[] = {
//   api                        method                check's answer to {}                           to kCheckProbe                                   handler's answer
    {"KOVA.Backup.App",         "get_icon",           R"({"name":"app_name","reason":"required"})", R"({"name":"app_name","reason":"required"})", "no answer, output off"},
    {"KOVA.Backup.App.Backup",  "list",               R"({"name":"node","reason":"required"})",     kPasses,                                      R"(success [{"depend":{"shares":["kept"]},"id":"notes"}])"},
    {"KOVA.Backup.App.Backup",  "mysql_check",        kPasses,                                      R"({"name":"mysql_pwd","reason":"type"})",    "error 4484"},
    {"KOVA.Backup.App.Backup",  "surveillance_check", kPasses,                                      kPasses,                                      "success null"},
    {"KOVA.Backup.App.Restore", "list",               R"({"name":"node","reason":"required"})",     R"({"name":"app_list","reason":"required"})", R"(success [{"depend":{"shares":["given"]},"id":"notes"}])"},
    {"KOVA.Backup.App.Restore", "mysql_check",        kPasses,                                      R"({"name":"mysql_pwd","reason":"type"})",    "error 4484"},
    {"KOVA.Backup.App.Restore", "surveillance_check", kPasses,                                      kPasses,                                      "error 4483"},
};
// clang-format on

Key KeyOf(const Method& m) { return {m.api, 1, m.method}; }

// The rows of each table, walked as the host walks them: the seven method rows, and the check
// rows up to the one whose api is null.
std::set<Key> MethodKeys() {
  std::set<Key> keys;
  for (size_t i = 0; i < appbackup::kMethodRows; ++i)
    keys.insert({gTable[i].api, gTable[i].version, gTable[i].method});
  return keys;
}

const APIMethodEntry* MethodRow(const Method& m) {
  for (size_t i = 0; i < appbackup::kMethodRows; ++i) {
    if (Key(gTable[i].api, gTable[i].version, gTable[i].method) == KeyOf(m)) return &gTable[i];
  }
  return nullptr;
}

const APICheckEntry* CheckRow(const Method& m) {
  for (const APICheckEntry* row = GetAPICheckTable(); row->api != nullptr; ++row) {
    if (Key(row->api, row->version, row->method) == KeyOf(m)) return row;
  }
  return nullptr;
}

std::string CheckAnswer(APICheckFunction check, const char* params) {
  appbackup_test::CheckCall call = CallCheck(check, JsonLiteral(params));
  if (call.passed) return call.response.AnswerCount() == 0 ? kPasses : "passes, but answered";
  if (call.response.ErrorCode() != 120) return "error " + std::to_string(call.response.ErrorCode());
  return JsonText(appbackup_test::ErrorDetailOf(call.response));
}

// The handler on an appliance with one installed application, "notes" (its share "kept"), the
// surveillance package enabled and its version check passing, the MariaDB package not
// enabled, and no icon at all; in a child, since an icon may end the process.
std::string HandlerAnswer(APIHandler handler) {
  kova::testing::TempDir root;
  root.Write("var/packages/Gardeon/enabled", "");
  appbackup_test::ChildRun run = appbackup_test::RunInApplianceRoot(root.path(), [&] {
    kova::appliance::State state;
    state.apps = {{"notes", true, true, {"kept"}}};
    state.shares = {"kept"};
    state.surveillance_version_check = 1;
    kova::appliance::Reset(state);
    const KOVA::APIResponse response = CallHandler(handler, JsonLiteral(kHandlerProbe));
    switch (response.GetOutcome()) {
      case KOVA::APIResponse::Outcome::kSuccess:
        return "success " + JsonText(appbackup_test::ResultOf(response));
      case KOVA::APIResponse::Outcome::kError:
        return "error " + std::to_string(response.ErrorCode());
      case KOVA::APIResponse::Outcome::kNone:
        break;
    }
    return std::string("no answer, ") + (response.IsOutputEnabled() ? "output on" : "output off");
  });
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.exit_status, appbackup_test::kBodyReturned);
  return run.returned;
}

TEST(ApiTables, EntryPointsReturnTheExportedTablesEveryTime) {
  EXPECT_EQ(GetAPITable(), gTable);
  EXPECT_EQ(GetAPITable(), GetAPITable());
  EXPECT_EQ(GetAPICheckTable(), gCheckTable);
  EXPECT_EQ(GetAPICheckTable(), GetAPICheckTable());
}

TEST(ApiTables, EachMethodHasOneRowInEachTable) {
  std::set<Key> expected;
  for (const Method& m : kMethods) expected.insert(KeyOf(m));
  ASSERT_EQ(expected.size(), std::size(kMethods));

  // gTable has no end row: the host is told its length, one row per method.
  ASSERT_EQ(appbackup::kMethodRows, std::size(kMethods));
  EXPECT_EQ(MethodKeys(), expected) << "each method once in the method table";

  std::set<Key> check_keys;
  size_t rows = 0;
  for (const APICheckEntry* row = GetAPICheckTable(); row->api != nullptr; ++row, ++rows) {
    ASSERT_LT(rows, std::size(kMethods)) << "no end row after a row per method";
    EXPECT_EQ(row->reserved1, 0) << row->method;
    EXPECT_EQ(row->reserved2, 0) << row->method;
    EXPECT_TRUE(check_keys.insert({row->api, row->version, row->method}).second)
        << row->api << " " << row->method << " twice";
  }
  EXPECT_EQ(check_keys, expected);
  static const unsigned char zero[sizeof(APICheckEntry)] = {};
  EXPECT_EQ(std::memcmp(&GetAPICheckTable()[rows], zero, sizeof zero), 0)
      << "the end row is not all zero";
}

TEST(ApiTables, EachRowReachesTheCheckAndTheHandlerOfItsMethod) {
  for (const Method& m : kMethods) {
    SCOPED_TRACE(std::string(m.api) + " " + m.method);
    const APIMethodEntry* method_row = MethodRow(m);
    const APICheckEntry* check_row = CheckRow(m);
    if (method_row == nullptr || check_row == nullptr) {
      ADD_FAILURE() << "no " << (method_row == nullptr ? "method" : "check") << " row";
      continue;
    }
    EXPECT_EQ(CheckAnswer(check_row->check, "{}"), m.check_empty);
    EXPECT_EQ(CheckAnswer(check_row->check, kCheckProbe), m.check_probe);
    EXPECT_EQ(HandlerAnswer(method_row->handler), m.handler);
  }
}

// Both sides' mysql_check are served by one handler, each through a check row of its own.
TEST(ApiTables, BothMysqlChecksReachTheOneHandler) {
  std::set<APIHandler> handlers;
  for (const Method& m : kMethods) {
    const APIMethodEntry* row = MethodRow(m);
    ASSERT_NE(row, nullptr) << m.api << " " << m.method;
    if (std::strcmp(m.method, "mysql_check") == 0) handlers.insert(row->handler);
  }
  EXPECT_EQ(handlers.size(), 1u);
}

}  // namespace
