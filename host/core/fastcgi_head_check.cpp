#include "host/core/fastcgi_head_check.h"

#include <fastcgi.h>

#include <vector>

namespace kova::host {
namespace {

HeadVerdict Refused(const std::string& reason) { return {HeadVerdict::Kind::kRefused, reason}; }

// Walks the name-value pairs of a parameter stream gathered so far; `whole` when the stream
// has ended (every pair must then be complete).
HeadVerdict CheckPairs(const std::vector<unsigned char>& stream, bool whole) {
  size_t at = 0, pairs = 0;
  auto length = [&](size_t* out) {
    if (at >= stream.size()) return false;
    if ((stream[at] & 0x80) == 0) {
      *out = stream[at++];
      return true;
    }
    if (at + 4 > stream.size()) return false;
    *out = (static_cast<size_t>(stream[at] & 0x7f) << 24) | (stream[at + 1] << 16) |
           (stream[at + 2] << 8) | stream[at + 3];
    at += 4;
    return true;
  };
  while (at < stream.size()) {
    const size_t start = at;
    size_t name = 0, value = 0;
    if (!length(&name) || !length(&value)) {
      at = start;
      break;
    }
    if (name > kMaxParamBytes || value > kMaxParamBytes || name + value > kMaxParamBytes)
      return Refused("a parameter longer than " + std::to_string(kMaxParamBytes) + " bytes");
    if (name == 0) return Refused("a parameter without a name");
    if (++pairs > kMaxParams)
      return Refused("more than " + std::to_string(kMaxParams) + " parameters");
    if (stream.size() - at < name + value) {
      at = start;
      break;
    }
    at += name + value;
  }
  if (whole && at != stream.size()) return Refused("a parameter cut short");
  return {};
}

}  // namespace

HeadVerdict CheckRequestHead(const unsigned char* data, size_t size) {
  std::vector<unsigned char> params;
  size_t at = 0;
  bool begun = false;
  unsigned id = 0;
  while (size - at >= FCGI_HEADER_LEN) {
    const unsigned char* header = data + at;
    const unsigned char type = header[1];
    const unsigned record_id = (header[2] << 8) | header[3];
    const size_t content = (static_cast<size_t>(header[4]) << 8) | header[5];
    const size_t padding = header[6];
    if (header[0] != FCGI_VERSION_1)
      return Refused("a record of FastCGI version " + std::to_string(header[0]));
    if (!begun) {
      if (record_id == FCGI_NULL_REQUEST_ID && type != FCGI_GET_VALUES &&
          type != FCGI_BEGIN_REQUEST)
        return {HeadVerdict::Kind::kUnknownType, "", type};
      if (type != FCGI_BEGIN_REQUEST) return Refused("the first record is no BEGIN_REQUEST");
      if (record_id == 0) return Refused("a BEGIN_REQUEST with request id 0");
      if (content != 8) return Refused("a BEGIN_REQUEST of the wrong length");
    } else {
      if (type == FCGI_BEGIN_REQUEST) return Refused("a second BEGIN_REQUEST");
      if (type != FCGI_PARAMS)
        return Refused("a record of type " + std::to_string(type) + " before the parameters ended");
      if (record_id != id) return Refused("a record of another request id");
    }
    if (size - at - FCGI_HEADER_LEN < content + padding) break;  // the record is not all here
    const unsigned char* body = header + FCGI_HEADER_LEN;
    at += FCGI_HEADER_LEN + content + padding;
    if (!begun) {
      const unsigned role = (body[0] << 8) | body[1];
      if (role != FCGI_RESPONDER) return Refused("a role other than the responder's");
      begun = true;
      id = record_id;
      continue;
    }
    if (content == 0) {
      HeadVerdict pairs = CheckPairs(params, true);
      if (pairs.kind == HeadVerdict::Kind::kRefused) return pairs;
      return {HeadVerdict::Kind::kComplete, ""};
    }
    params.insert(params.end(), body, body + content);
    if (params.size() > kMaxParamBytes)
      return Refused("parameters longer than " + std::to_string(kMaxParamBytes) + " bytes");
    HeadVerdict pairs = CheckPairs(params, false);
    if (pairs.kind == HeadVerdict::Kind::kRefused) return pairs;
  }
  return {};
}

}  // namespace kova::host
