// The FastCGI records the host writes itself, where libfcgi cannot: a late handler's 504,
// sent by the SIGALRM handler (host/web/request_timer.h), where libfcgi, which buffers and
// allocates, cannot be called; and FCGI_UNKNOWN_TYPE for a management record that comes
// before any request head, which libfcgi would answer, but which it may read only once the
// head is checked (host/fastcgi/request_head.h). Every other answer goes through libfcgi.
#pragma once

#include <string>

namespace kova::host {

// The host's 504 as the whole answer to `request_id`: its output stream, the stream's end and
// the end of the request.
std::string LateAnswerRecords(unsigned request_id);

// The FCGI_UNKNOWN_TYPE record that answers a management record of `type`.
std::string UnknownTypeRecord(int type);

}  // namespace kova::host
