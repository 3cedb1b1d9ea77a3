// A CGI request as a fuzz input writes it, shared by the harnesses that read requests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/core/request_parsing.h"

namespace kova::fuzz {

// The text, as lines: the request method, the Content-Type, the Content-Length, the query
// string; then the body (all the remaining bytes). A Content-Length line of "-" leaves it
// unset and "=" makes it the body's true length; a method line ending in "+" marks the body
// as longer than announced.
host::CgiInput DecodeCgiInputText(const uint8_t* data, size_t size);

}  // namespace kova::fuzz
