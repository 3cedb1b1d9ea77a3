// The answers the host writes, byte for byte.
#include "host/core/envelope.h"

#include <string>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

TEST(Envelope, AnswersByteForByte) {
  Json::Value data(Json::objectValue);
  data["list"].append("a\"b");
  data["n"] = 2;
  Json::Value detail(Json::objectValue);
  detail["field"] = "name";
  const struct {
    const char* name;
    Answer answer;
    int status;
    std::string body;
  } cases[] = {
      {"success", SuccessAnswer(data), 200,
       "{\"success\":true,\"data\":{\"list\":[\"a\\\"b\"],\"n\":2}}\n"},
      {"success without data", SuccessAnswer(Json::Value()), 200,
       "{\"success\":true,\"data\":null}\n"},
      {"module error", ModuleErrorAnswer(5104, detail), 200,
       "{\"success\":false,\"error\":{\"code\":5104,\"detail\":{\"field\":\"name\"}}}\n"},
      {"module error without detail", ModuleErrorAnswer(401, Json::Value()), 200,
       "{\"success\":false,\"error\":{\"code\":401,\"detail\":null}}\n"},
      {"host error", HostErrorAnswer(404), 404,
       "{\"success\":false,\"error\":{\"code\":404,\"detail\":null}}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.name;
    EXPECT_EQ(c.answer.body, c.body) << c.name;
    EXPECT_EQ(c.answer.extra_headers, "") << c.name;
    EXPECT_EQ(AnswerBytes(c.answer, false), c.body) << c.name;
  }
}

TEST(Envelope, HeaderLinesBeforeTheBody) {
  Answer answer = HostErrorAnswer(503);
  answer.extra_headers = "Retry-After: 1\r\n";
  EXPECT_EQ(AnswerBytes(answer, true),
            "Status: 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Retry-After: 1\r\n\r\n{\"success\":false,\"error\":{\"code\":503,\"detail\":null}}\n");
}

TEST(Envelope, StatusLines) {
  const struct {
    int status;
    const char* line;
  } cases[] = {
      {200, "200 OK"},
      {400, "400 Bad Request"},
      {404, "404 Not Found"},
      {405, "405 Method Not Allowed"},
      {408, "408 Request Timeout"},
      {413, "413 Payload Too Large"},
      {415, "415 Unsupported Media Type"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {504, "504 Gateway Timeout"},
      {418, "418 Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLine(c.status), c.line) << c.status;
}

}  // namespace
}  // namespace kova::host
