// FastCGI records that the host writes itself, where libfcgi has no request to write them
// with: the answer of a late handler, and a download's answer in a process other than the
// one that read its request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kova::host {

// Appends one record of `type` (FCGI_STDOUT, ...) for `request_id` holding `content` (at most
// 65535 bytes).
void AppendRecord(std::string* out, unsigned request_id, int type, std::string_view content);

// The host's 504 as the whole answer to `request_id`: its output stream, the stream's end and
// the end of the request. Made again only for another request id than the last (the web
// server uses one id per connection, mostly the same), not before every handler.
const std::string& LateAnswerRecords(unsigned request_id);

// An answer's output stream on the connection `fd`, sent in records of up to 64 KiB: what is
// written is held until a record is full or the answer ends, so that a small answer and its
// end go in one write.
class AnswerStream {
 public:
  AnswerStream(int fd, unsigned request_id) : fd_(fd), request_id_(request_id) {}

  // False once a write to the connection has failed.
  bool Write(const char* data, size_t size);
  // The rest of the stream, its end and the end of the request (status 0).
  bool End();

 private:
  bool Flush(bool ending);

  int fd_;
  unsigned request_id_;
  std::string pending_;  // stream bytes not yet in a record
  bool failed_ = false;
};

}  // namespace kova::host
