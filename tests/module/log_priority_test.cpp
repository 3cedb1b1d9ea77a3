// The priority of the two list methods' log lines: every line is written when the mask holds
// LOG_ERR alone, and none when it holds every priority but LOG_ERR.
#include <syslog.h>

#include <functional>
#include <string>
#include <vector>

#include "module/handlers.h"
#include "tests/module/list_fixture.h"

namespace {

using appbackup_test::App;
using appbackup_test::JsonLiteral;
using kova::appliance::Current;
using kova::appliance::State;

// Provokes the handlers' log lines one case at a time, through an injected fault or an input that
// the handler reports, and runs each case under two syslog masks. Call stores what passes
// log_mask_ in log_, and the fixture's TearDown checks that these paths freed their string lists
// too.
class LogPriorityTest : public appbackup_test::ListHandlerTest {};

TEST_F(LogPriorityTest, EveryLineOfBothListsIsAtLogErr) {
  constexpr char kBackup[] = R"({"node":"app_root"})";
  const struct {
    const char* line;
    std::function<void(State&)> fault;
    APIHandler handler;
    const char* params;
  } cases[] = {
      {"229", [](State& s) { s.faults.alloc_fail_at = 1; }, AppBkpList_v1, kBackup},
      {"233", [](State& s) { s.faults.alloc_fail_at = 2; }, AppBkpList_v1, kBackup},
      {"237", [](State& s) { s.faults.app_list = true; }, AppBkpList_v1, kBackup},
      {"249",
       [](State& s) {
         s.apps = {App("web", {"www"})};
         s.faults.app_share_get = {"web"};
       },
       AppBkpList_v1, kBackup},
      {"256", [](State& s) { s.apps = {App("web", {"www"})}; }, AppBkpList_v1, kBackup},
      {"313", [](State&) {}, AppRestoreList_v1, R"({"node":"app_root","app_list":{}})"},
  };
  const int log_err = LOG_MASK(LOG_ERR);
  // LOG_UPTO(LOG_DEBUG) sets all eight priority bits, 0xff; without LOG_ERR's 0x08 that leaves
  // 0xf7.
  const int all_but_log_err = LOG_UPTO(LOG_DEBUG) & ~log_err;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("line ") + c.line);
    for (int mask : {log_err, all_but_log_err}) {
      kova::appliance::Reset();
      c.fault(Current());
      log_mask_ = mask;
      Call(c.handler, JsonLiteral(c.params));
      if (mask == log_err) {
        ASSERT_EQ(log_.size(), 1u);
        // Searching back from position 0 tests for a prefix.
        EXPECT_EQ(log_[0].rfind(std::string("app_list:") + c.line + " ", 0), 0u) << log_[0];
      } else {
        EXPECT_EQ(log_, std::vector<std::string>()) << "written at another priority";
      }
    }
  }
}

}  // namespace
