// The answers the host writes: an envelope with its HTTP status, and the CGI header lines
// before it. The host's own error answers are ../dispatch/error_answer.h's.
#pragma once

#include <string>

namespace kova::host {

// One JSON answer: its HTTP status and its body, the envelope and a newline. A module's
// answer is the envelope its response wrote (status 200).
struct Answer {
  int status = 200;
  std::string body;
  std::string extra_headers;  // further header lines, each ended by CRLF
};

// "200 OK", "404 Not Found", ...
std::string StatusLine(int status);

// The header lines before the answer's body: `Status:`, `Content-Type: application/json`, the
// extra headers and an empty line. Sent before the body where it is, not copied in front of it.
std::string AnswerHead(const Answer& answer);

// The answer's bytes, made whole (a cached answer): with `with_headers`, AnswerHead before the
// body.
std::string AnswerBytes(const Answer& answer, bool with_headers);

// Writes the answer on standard output, preceded by `Status:`, `Content-Type: application/json`,
// the extra headers and an empty line when `with_headers`. False when the write fails.
bool WriteAnswer(const Answer& answer, bool with_headers);

}  // namespace kova::host
