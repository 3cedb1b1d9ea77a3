/*
 * Turns a parse failure into a log line and an error answer; on success `*refusal` is left
 * untouched.
 */
#include "host/web/web_request.h"

#include "host/dispatch/error_answer.h"
#include "host/log/log_line.h"

namespace kova::host {

bool TakeWebRequest(const CgiInput& input, ParsedRequest* request, Answer* refusal) {
  HttpError refused;
  if (ParseCgiRequest(input, request, &refused)) return true;
  LogHostLine("request refused: " + refused.reason);
  *refusal = HostErrorAnswer(refused.status);
  // HTTP requires a 405 answer to list the allowed methods.
  if (refused.status == 405) refusal->extra_headers = "Allow: GET, POST\r\n";
  return false;
}

}  // namespace kova::host
