// The host's own error answers, byte for byte.
#include "host/dispatch/error_answer.h"

#include <string>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Builds the host's answer for nine statuses and compares the whole body, so key order, the null
// detail and the closing newline are fixed; no status, not even 503, brings extra headers.
TEST(ErrorAnswer, TheStatusIsTheCodeAndTheDetailNull) {
  for (const int status : {400, 404, 405, 408, 413, 415, 500, 503, 504}) {
    const Answer answer = HostErrorAnswer(status);
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.body, "{\"success\":false,\"error\":{\"code\":" + std::to_string(status) +
                               ",\"detail\":null}}\n");
    EXPECT_EQ(answer.extra_headers, "") << status;
  }
}

}  // namespace
}  // namespace kova::host
