// Reading the request that the web server hands to a CGI program.
#pragma once

#include "host/request_parsing.h"

namespace kova::host {

// The request method, query string, content type and length from the environment, and the
// body from `fd`: exactly CONTENT_LENGTH bytes or what arrives before the end, never more
// than kMaxBodyBytes (a larger announced body is not read; ParseCgiRequest answers 413).
// Bytes beyond CONTENT_LENGTH that are already waiting mark `body_overrun`; the reader does
// not wait for more.
CgiInput ReadCgiInput(int fd);

}  // namespace kova::host
