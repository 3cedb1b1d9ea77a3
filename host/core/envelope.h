// The answers the host writes: JSON envelopes, and the CGI header lines before them.
#pragma once

#include <string>

#include <json/json.h>

namespace kova::host {

// One JSON answer: its HTTP status and its body, the envelope and a newline.
struct Answer {
  int status = 200;
  std::string body;
  std::string extra_headers;  // further header lines, each ended by CRLF
};

// {"success":true,"data":DATA}
Answer SuccessAnswer(const Json::Value& data);
// {"success":false,"error":{"code":CODE,"detail":DETAIL}}, for the module's errors (status 200).
Answer ModuleErrorAnswer(int code, const Json::Value& detail);
// The host's own error: the HTTP status is also the code, the detail null.
Answer HostErrorAnswer(int status);

// "200 OK", "404 Not Found", ...
std::string StatusLine(int status);

// The answer's bytes: with `with_headers`, `Status:`, `Content-Type: application/json`, the
// extra headers and an empty line before the body.
std::string AnswerBytes(const Answer& answer, bool with_headers);

// Writes the answer on standard output, preceded by `Status:`, `Content-Type: application/json`,
// the extra headers and an empty line when `with_headers`. False when the write fails.
bool WriteAnswer(const Answer& answer, bool with_headers);

}  // namespace kova::host
