// The host's own answers, byte for byte (a module's envelope is the response's:
// tests/appliance/api_response_test.cpp).
#include "host/core/envelope.h"

#include <string>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Both the answer's fields and its bytes are compared; the line end after the JSON is part of the
// body.
TEST(Envelope, AnswersByteForByte) {
  const struct {
    const char* name;
    Answer answer;
    int status;
    std::string body;
  } cases[] = {
      {"not found", HostErrorAnswer(404), 404,
       "{\"success\":false,\"error\":{\"code\":404,\"detail\":null}}\n"},
      {"internal error", HostErrorAnswer(500), 500,
       "{\"success\":false,\"error\":{\"code\":500,\"detail\":null}}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.name;
    EXPECT_EQ(c.answer.body, c.body) << c.name;
    EXPECT_EQ(c.answer.extra_headers, "") << c.name;
    // With false the result is the body alone, without status or header lines.
    EXPECT_EQ(AnswerBytes(c.answer, false), c.body) << c.name;
  }
}

// With true, the status and content type lines come first, then the extra headers, then an empty
// line and the body.
TEST(Envelope, HeaderLinesBeforeTheBody) {
  Answer answer = HostErrorAnswer(503);
  // Extra headers bring their own line end. Without it, the line break that follows would merely
  // end this header, and the body would run on as another one.
  answer.extra_headers = "Retry-After: 1\r\n";
  EXPECT_EQ(AnswerBytes(answer, true),
            "Status: 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Retry-After: 1\r\n\r\n{\"success\":false,\"error\":{\"code\":503,\"detail\":null}}\n");
}

TEST(Envelope, StatusLines) {
  // The last row, 418, shows the fallback: a status without a phrase of its own gets "Error".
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
