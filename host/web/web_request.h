// What the two web modes (CGI and FastCGI) share: taking the request the web server handed
// over.
#pragma once

#include <string>

#include "host/core/envelope.h"
#include "host/core/request_parsing.h"

namespace kova::host {

// Parses the request; a refused one is logged (without any parameter value) and its answer,
// the host's envelope with the HTTP status, is put in `*refusal`.
bool TakeWebRequest(const CgiInput& input, ParsedRequest* request, Answer* refusal);

}  // namespace kova::host
