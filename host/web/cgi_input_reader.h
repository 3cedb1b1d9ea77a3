// Reading the request that the web server hands to a CGI program.
#pragma once

#include <cstddef>
#include <functional>

#include "host/core/request_parsing.h"

namespace kova::host {

// The request method, query string, content type and length, each looked up with `lookup`
// (null for a variable that is not set); the body is left empty.
CgiInput CgiVariables(const std::function<const char*(const char* name)>& lookup);

// Reads the body that `input` announces into `input->body`: exactly CONTENT_LENGTH bytes or
// what arrives before the end, never more than kMaxBodyBytes (a larger announced body is not
// read; ParseCgiRequest answers 413). `read_some` reads up to `size` bytes (0 at the end, < 0
// on failure); `more_waiting` says whether bytes beyond the announced length are already
// there, which marks `body_overrun`.
void ReadAnnouncedBody(CgiInput* input,
                       const std::function<long(char* buffer, size_t size)>& read_some,
                       const std::function<bool()>& more_waiting);

// The request method, query string, content type and length from the environment, and the
// body from `fd` (ReadAnnouncedBody); the reader does not wait for bytes beyond the length.
// With `deadline_ms` (CLOCK_MONOTONIC milliseconds, as NowMs gives; 0: none), reading stops
// when it passes and marks the input `late`.
CgiInput ReadCgiInput(int fd, long long deadline_ms = 0);

}  // namespace kova::host
