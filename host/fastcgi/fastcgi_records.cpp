/*
 * Builds complete FastCGI records as byte strings: each function fills a protocol body and passes
 * it to one shared helper, which puts the eight-byte header before it, and nothing here sends the
 * result.
 */
#include "host/fastcgi/fastcgi_records.h"

#include <fastcgi.h>

#include <string_view>

#include "host/core/envelope.h"
#include "host/dispatch/error_answer.h"

namespace kova::host {
namespace {

// One record of `type` for `request_id` holding `content` (at most FCGI_MAX_LENGTH bytes).
void AppendRecord(std::string* out, unsigned request_id, int type, std::string_view content) {
  const unsigned size = static_cast<unsigned>(content.size());
  // Two-byte fields go high byte first, and the mask below keeps the low eight bits of each value:
  // a size of 300 becomes 1, 44. The last two bytes are no padding and the reserved byte.
  for (unsigned byte : {unsigned{FCGI_VERSION_1}, static_cast<unsigned>(type), request_id >> 8,
                        request_id, size >> 8, size, 0u, 0u})
    out->push_back(static_cast<char>(byte & 0xff));
  out->append(content);
}

}  // namespace

std::string LateAnswerRecords(unsigned request_id) {
  std::string records;
  AppendRecord(&records, request_id, FCGI_STDOUT, AnswerBytes(HostErrorAnswer(504), true));
  // A record without content closes the stream in FastCGI, so this one has to come after the
  // answer's bytes.
  AppendRecord(&records, request_id, FCGI_STDOUT, "");
  // Application status 0, the request complete.
  FCGI_EndRequestBody end = {};
  end.protocolStatus = FCGI_REQUEST_COMPLETE;
  AppendRecord(&records, request_id, FCGI_END_REQUEST,
               std::string_view(reinterpret_cast<const char*>(&end), sizeof end));
  return records;
}

std::string UnknownTypeRecord(int type) {
  FCGI_UnknownTypeBody body = {};
  body.type = static_cast<unsigned char>(type);
  std::string record;
  // Management records carry request id 0. The explicit length keeps the body's zero bytes, at
  // which a C string would end.
  AppendRecord(&record, FCGI_NULL_REQUEST_ID, FCGI_UNKNOWN_TYPE,
               std::string_view(reinterpret_cast<const char*>(&body), sizeof body));
  return record;
}

}  // namespace kova::host
