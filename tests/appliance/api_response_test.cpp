#include <gtest/gtest.h>

#include "platform/api_response.h"

namespace {

using KOVA::APIResponse;

TEST(ApiResponse, StartsWithNoAnswerAndOutputOn) {
  const APIResponse response;
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kNone);
  EXPECT_EQ(response.AnswerCount(), 0);
  EXPECT_TRUE(response.IsOutputEnabled());
  EXPECT_TRUE(response.Result().isNull());
  EXPECT_TRUE(response.ErrorDetail().isNull());
}

TEST(ApiResponse, RecordsEachKindOfAnswer) {
  APIResponse success;
  Json::Value result(Json::arrayValue);
  result.append("photo");
  success.SetSuccess(result);
  EXPECT_EQ(success.GetOutcome(), APIResponse::Outcome::kSuccess);
  EXPECT_EQ(success.Result(), result);
  EXPECT_EQ(success.AnswerCount(), 1);

  APIResponse error;
  Json::Value detail(Json::objectValue);
  detail["name"] = "node";
  detail["reason"] = "required";
  error.SetError(120, detail);
  EXPECT_EQ(error.GetOutcome(), APIResponse::Outcome::kError);
  EXPECT_EQ(error.ErrorCode(), 120);
  EXPECT_EQ(error.ErrorDetail(), detail);
  EXPECT_EQ(error.AnswerCount(), 1);
}

// A handler that answers twice is visible in the count, and the later answer is the one sent.
TEST(ApiResponse, LastAnswerStandsAndEveryAnswerCounts) {
  APIResponse response;
  response.SetSuccess(Json::Value("first"));
  response.SetError(4401, Json::Value());
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kError);
  EXPECT_EQ(response.ErrorCode(), 4401);
  EXPECT_TRUE(response.Result().isNull());
  response.SetSuccess(Json::Value("third"));
  EXPECT_EQ(response.GetOutcome(), APIResponse::Outcome::kSuccess);
  EXPECT_EQ(response.Result(), Json::Value("third"));
  EXPECT_TRUE(response.ErrorDetail().isNull());
  EXPECT_EQ(response.AnswerCount(), 3);
}

TEST(ApiResponse, OutputSwitchIsKeptApartFromTheAnswer) {
  APIResponse response;
  response.SetEnableOutput(false);
  EXPECT_FALSE(response.IsOutputEnabled());
  EXPECT_EQ(response.AnswerCount(), 0);
  response.SetEnableOutput(true);
  EXPECT_TRUE(response.IsOutputEnabled());
}

}  // namespace
