// A fixture for the two list handlers: a fresh appliance state, the handler's syslog lines,
// and a check that every string list the handler took was freed.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "appliance/klib/list_accounting.h"
#include "appliance/state/appliance_state.h"
#include "platform/api_response.h"
#include "platform/method_table.h"
#include "tests/module/handler_call.h"
#include "tests/module/json_literal.h"
#include "tests/module/response_answer.h"
#include "tests/module/syslog_capture.h"

namespace appbackup_test {

// An application that the backup service lists, with its shares.
inline kova::appliance::App App(std::string name, std::vector<std::string> shares = {},
                                bool installed = true) {
  kova::appliance::App app;
  app.name = std::move(name);
  app.shares = std::move(shares);
  app.installed = installed;
  return app;
}

class ListHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    kova::appliance::Reset();
    lists_before_ = kova::klib::LiveLists();
  }
  void TearDown() override {
    EXPECT_EQ(kova::klib::LiveLists(), lists_before_) << "a string list was not freed";
  }

  // Calls `handler` with `params`; its syslog lines whose priority is in log_mask_ go to log_.
  KOVA::APIResponse Call(APIHandler handler, const Json::Value& params) {
    SyslogCapture capture(log_mask_);
    KOVA::APIResponse response = CallHandler(handler, params);
    log_ = capture.Lines();
    return response;
  }

  // The one answer is success with exactly `expected`.
  static void ExpectSuccess(const KOVA::APIResponse& response, const Json::Value& expected) {
    EXPECT_EQ(response.AnswerCount(), 1);
    ASSERT_EQ(response.GetOutcome(), KOVA::APIResponse::Outcome::kSuccess);
    const Json::Value result = ResultOf(response);
    EXPECT_EQ(result, expected) << JsonText(result);
  }

  int log_mask_ = LOG_UPTO(LOG_DEBUG);
  std::vector<std::string> log_;

 private:
  int lists_before_ = 0;
};

}  // namespace appbackup_test
