// The response writes each answer's envelope when the handler sets it, byte for byte as the
// host sends it, and keeps nothing of the value it was handed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/api_response.h"

namespace {

using KOVA::APIResponse;

// jsoncpp keeps object members sorted by name, so "name" is written before "reason" whatever the
// order of assignment.
Json::Value Detail() {
  Json::Value detail(Json::objectValue);
  detail["name"] = "node";
  detail["reason"] = "required";
  return detail;
}

TEST(ApiResponse, StartsWithNoAnswerAndOutputOn) {
  const APIResponse response;
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kNone);
  EXPECT_EQ(response.AnswerCount(), 0);
  EXPECT_TRUE(response.IsOutputEnabled());
  // Empty text marks the lack of an answer; a success with null data still writes a full envelope.
  EXPECT_EQ(response.Envelope(), "");
}

TEST(ApiResponse, WritesEachAnswersEnvelope) {
  Json::Value data(Json::objectValue);
  // Indexing creates "list" as null and append turns it into an array. The quote inside the string
  // makes the envelope show its escaping.
  data["list"].append("a\"b");
  data["n"] = 2;
  const struct {
    const char* name;
    std::function<void(APIResponse*)> answer;
    APIResponse::Outcome outcome;
    int code;
    const char* envelope;
  } cases[] = {
      {"success", [&](APIResponse* r) { r->SetSuccess(data); }, APIResponse::Outcome::kSuccess,
       0, "{\"success\":true,\"data\":{\"list\":[\"a\\\"b\"],\"n\":2}}\n"},
      {"success without data", [](APIResponse* r) { r->SetSuccess(Json::Value()); },
       APIResponse::Outcome::kSuccess, 0, "{\"success\":true,\"data\":null}\n"},
      {"error with a detail", [](APIResponse* r) { r->SetError(120, Detail()); },
       APIResponse::Outcome::kError, 120,
       "{\"success\":false,\"error\":{\"code\":120,\"detail\":{\"name\":\"node\","
       "\"reason\":\"required\"}}}\n"},
      {"error without a detail", [](APIResponse* r) { r->SetError(4401, Json::Value()); },
       APIResponse::Outcome::kError, 4401,
       "{\"success\":false,\"error\":{\"code\":4401,\"detail\":null}}\n"},
  };
  for (const auto& c : cases) {
    // A fresh response for each row, since the count would otherwise add up and never be 1 after
    // the first.
    APIResponse response;
    c.answer(&response);
    EXPECT_EQ(response.GetOutcome(), c.outcome) << c.name;
    EXPECT_EQ(response.ErrorCode(), c.code) << c.name;
    EXPECT_EQ(response.Envelope(), c.envelope) << c.name;
    EXPECT_EQ(response.AnswerCount(), 1) << c.name;
  }
}

// The handler's value may change or go once SetSuccess or SetError has returned.
TEST(ApiResponse, TheAnswerIsTheValueAsItWasHandedOver) {
  APIResponse success;
  {
    Json::Value result(Json::arrayValue);
    result.append("photo");
    success.SetSuccess(result);
    // Both changes come after the call, and the block then destroys the value, so the envelope
    // read below can only come from text written during SetSuccess.
    result.append("later");
    result[0] = "changed";
  }
  EXPECT_EQ(success.Envelope(), "{\"success\":true,\"data\":[\"photo\"]}\n");

  APIResponse error;
  Json::Value detail = Detail();
  error.SetError(120, detail);
  // Here the detail stays alive but is altered, which would show if the response kept a reference
  // and wrote the envelope on demand.
  detail["reason"] = "type";
  EXPECT_EQ(error.Envelope(),
            "{\"success\":false,\"error\":{\"code\":120,\"detail\":{\"name\":\"node\","
            "\"reason\":\"required\"}}}\n");
}

// A handler that answers twice is visible in the count, and the later answer is the one sent,
// with nothing of a longer one before it.
TEST(ApiResponse, LastAnswerStandsAndEveryAnswerCounts) {
  APIResponse response;
  // The longest text goes first, so an envelope overwritten in place without being cut would show
  // its tail in the later comparisons.
  response.SetSuccess(Json::Value("a first answer, longer than the ones after it"));
  response.SetError(4401, Json::Value());
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kError);
  EXPECT_EQ(response.ErrorCode(), 4401);
  EXPECT_EQ(response.Envelope(), "{\"success\":false,\"error\":{\"code\":4401,\"detail\":null}}\n");
  response.SetSuccess(Json::Value("third"));
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kSuccess);
  // A success must reset the code, or the 4401 of the answer before would remain.
  EXPECT_EQ(response.ErrorCode(), 0);
  EXPECT_EQ(response.Envelope(), "{\"success\":true,\"data\":\"third\"}\n");
  // Replaced answers still count: two successes and one error make three.
  EXPECT_EQ(response.AnswerCount(), 3);
}

TEST(ApiResponse, TheHostTakesTheEnvelopeOut) {
  APIResponse response;
  response.SetSuccess(Json::Value(true));
  // The text is moved out, so anything that needs Envelope must read it before this call; the
  // outcome survives the move.
  EXPECT_EQ(response.TakeEnvelope(), "{\"success\":true,\"data\":true}\n");
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kSuccess);
}

TEST(ApiResponse, OutputSwitchIsKeptApartFromTheAnswer) {
  APIResponse response;
  response.SetEnableOutput(false);
  EXPECT_FALSE(response.IsOutputEnabled());
  // Turning output off is not an answer, so a handler that does so still has a count of 0 until it
  // calls SetSuccess or SetError.
  EXPECT_EQ(response.AnswerCount(), 0);
  response.SetEnableOutput(true);
  EXPECT_TRUE(response.IsOutputEnabled());
}

}  // namespace
