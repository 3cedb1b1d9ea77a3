// Reading the request that the web server hands to a CGI program.
#pragma once

#include <cstddef>
#include <functional>

#include "host/request_parsing.h"

namespace kova::host {

// The request method, query string, content type and length, each looked up with `lookup`
// (null for a variable that is not set); the body is left empty.
CgiInput CgiVariables(const std::function<const char*(const char* name)>& lookup);

// How many body bytes to read: the announced length when it is a number within
// kMaxBodyBytes, else none (ParseCgiRequest then answers).
size_t BodyBytesToRead(const CgiInput& input);

// The request method, query string, content type and length from the environment, and the
// body from `fd`: exactly CONTENT_LENGTH bytes or what arrives before the end, never more
// than kMaxBodyBytes (a larger announced body is not read; ParseCgiRequest answers 413).
// Bytes beyond CONTENT_LENGTH that are already waiting mark `body_overrun`; the reader does
// not wait for more.
CgiInput ReadCgiInput(int fd);

}  // namespace kova::host
