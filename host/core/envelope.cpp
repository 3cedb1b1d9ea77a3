#include "host/core/envelope.h"

#include <cstdio>

namespace kova::host {

std::string StatusLine(int status) {
  switch (status) {
    case 200: return "200 OK";
    case 400: return "400 Bad Request";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 408: return "408 Request Timeout";
    case 413: return "413 Payload Too Large";
    case 415: return "415 Unsupported Media Type";
    case 500: return "500 Internal Server Error";
    case 503: return "503 Service Unavailable";
    case 504: return "504 Gateway Timeout";
    default: return std::to_string(status) + " Error";
  }
}

// The last CRLF is the empty line that ends the headers, so extra_headers must be empty or bring
// its own line ends.
std::string AnswerHead(const Answer& answer) {
  return "Status: " + StatusLine(answer.status) + "\r\nContent-Type: application/json\r\n" +
         answer.extra_headers + "\r\n";
}

std::string AnswerBytes(const Answer& answer, bool with_headers) {
  std::string bytes;
  if (with_headers) bytes = AnswerHead(answer);
  bytes += answer.body;
  return bytes;
}

bool WriteAnswer(const Answer& answer, bool with_headers) {
  const std::string head = with_headers ? AnswerHead(answer) : std::string();
  // Without headers the head is empty and its write of 0 bytes passes; the flush brings out a
  // failure that buffering had hidden.
  return std::fwrite(head.data(), 1, head.size(), stdout) == head.size() &&
         std::fwrite(answer.body.data(), 1, answer.body.size(), stdout) == answer.body.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace kova::host
