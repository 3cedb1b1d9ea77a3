#include "tests/module/response_answer.h"

#include <gtest/gtest.h>

#include "tests/module/json_literal.h"

namespace appbackup_test {
namespace {

// The envelope as JSON, held to its shape: "success" as the outcome says, the data or the
// error's code and detail, and nothing else. One that is not fails the current test.
Json::Value Envelope(const KOVA::APIResponse& response) {
  using Outcome = KOVA::APIResponse::Outcome;
  if (response.GetOutcome() == Outcome::kNone) {
    EXPECT_EQ(response.Envelope(), "") << "an envelope without an answer";
    return Json::Value();
  }
  const std::string& text = response.Envelope();
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "an envelope without its newline";
  const Json::Value envelope = JsonLiteral(text);
  const bool success = response.GetOutcome() == Outcome::kSuccess;
  const bool shaped =
      envelope.isObject() && envelope.size() == 2 && envelope["success"] == success &&
      (success ? envelope.isMember("data")
               : envelope["error"].isObject() && envelope["error"].size() == 2 &&
                     envelope["error"]["code"] == response.ErrorCode() &&
                     envelope["error"].isMember("detail"));
  EXPECT_TRUE(shaped) << "not an answer's envelope: " << text;
  return shaped ? envelope : Json::Value();
}

}  // namespace

Json::Value ResultOf(const KOVA::APIResponse& response) {
  const Json::Value envelope = Envelope(response);
  return envelope.isMember("data") ? envelope["data"] : Json::Value();
}

Json::Value ErrorDetailOf(const KOVA::APIResponse& response) {
  const Json::Value envelope = Envelope(response);
  return envelope.isMember("error") ? envelope["error"]["detail"] : Json::Value();
}

}  // namespace appbackup_test
