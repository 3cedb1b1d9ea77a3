// The start of a FastCGI request as it waits on a new connection: its BEGIN_REQUEST record
// and the whole of its parameter stream, checked before libfcgi reads them. libfcgi trusts
// what a record says (it allocates what two parameter lengths claim, up to 4 GiB a pair, and
// ends the process through an assertion when it cannot), so the persistent mode lets it read
// only a request head that this check has passed (host/fastcgi/request_head.h waits for one).
#pragma once

#include <cstddef>
#include <string>

namespace kova::host {

// A request's parameters are at most this many bytes of their stream (lighttpd sends a few
// KiB; its own limit on request headers is 64 KiB), and at most this many pairs.
constexpr size_t kMaxParamBytes = 128 * 1024;
constexpr size_t kMaxParams = 1000;
// The most a head can take: the BEGIN_REQUEST record (16 bytes) and the parameters in records
// of up to 64 KiB, each with its header (8 bytes) and padding (up to 255).
constexpr size_t kMaxHeadBytes =
    16 + 255 + kMaxParamBytes + (kMaxParamBytes / 65535 + 2) * (8 + 255);

struct HeadVerdict {
  enum class Kind {
    kComplete,     // a responder's BEGIN_REQUEST and its parameters, through the empty record
    kIncomplete,   // sound so far; more bytes are needed
    kRefused,      // `reason` says why; the connection is closed without an answer
    kUnknownType,  // a management record (request id 0) of `type`, which no host knows
  };
  Kind kind = Kind::kIncomplete;
  std::string reason;
  int type = 0;
};

// Checks the bytes a connection starts with: version 1 records of one request id, the first
// a BEGIN_REQUEST for the responder role, then only PARAMS records up to the empty one, each
// name-value pair whole inside the parameter limits. Bytes after the empty PARAMS record are
// the body's and not looked at. A first record of request id 0 other than FCGI_GET_VALUES is
// a management record of a type the host does not know.
HeadVerdict CheckRequestHead(const unsigned char* data, size_t size);

}  // namespace kova::host
