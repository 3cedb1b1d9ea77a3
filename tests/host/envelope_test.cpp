// An answer's bytes and the header lines before them (the host's own error bodies:
// error_answer_test.cpp; a module's envelope is the response's:
// tests/appliance/api_response_test.cpp).
#include "host/core/envelope.h"

#include <string>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Compares whole strings, so the order is fixed: status line, content type, the answer's extra
// headers, an empty line, then the body. The second test fixes the reason phrase that goes with
// each status.
TEST(Envelope, HeaderLinesBeforeTheBody) {
  const std::string body = "{\"success\":false,\"error\":{\"code\":503,\"detail\":null}}\n";
  Answer answer{503, body, "Retry-After: 1\r\n"};
  // With false the body comes back alone; with true, below, the head stands before it.
  EXPECT_EQ(AnswerBytes(answer, false), body);
  EXPECT_EQ(AnswerHead(answer),
            "Status: 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Retry-After: 1\r\n\r\n");
  // Without extra headers the empty line must still follow the content type, or the body would be
  // read as a header.
  answer.extra_headers.clear();
  EXPECT_EQ(AnswerBytes(answer, true),
            "Status: 503 Service Unavailable\r\nContent-Type: application/json\r\n\r\n" + body);
}

// 418 stands for a status without a phrase of its own, which gets the plain word Error.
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
