#include "host/web/web_request.h"

#include <cstdio>

namespace kova::host {

void LogWebError(const std::string& message) {
  std::fprintf(stderr, "kova-webapi: %s\n", message.c_str());
}

bool TakeWebRequest(const CgiInput& input, ParsedRequest* request, Answer* refusal) {
  HttpError refused;
  if (ParseCgiRequest(input, request, &refused)) return true;
  LogWebError("request refused: " + refused.reason);
  *refusal = HostErrorAnswer(refused.status);
  if (refused.status == 405) refusal->extra_headers = "Allow: GET, POST\r\n";
  return false;
}

}  // namespace kova::host
