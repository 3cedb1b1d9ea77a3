#include "host/fastcgi/fastcgi_records.h"

#include <fastcgi.h>

#include <string_view>

#include "host/core/envelope.h"

namespace kova::host {
namespace {

// One record of `type` for `request_id` holding `content` (at most FCGI_MAX_LENGTH bytes).
void AppendRecord(std::string* out, unsigned request_id, int type, std::string_view content) {
  const char header[FCGI_HEADER_LEN] = {FCGI_VERSION_1,
                                        static_cast<char>(type),
                                        static_cast<char>((request_id >> 8) & 0xff),
                                        static_cast<char>(request_id & 0xff),
                                        static_cast<char>(content.size() >> 8),
                                        static_cast<char>(content.size() & 0xff),
                                        0,
                                        0};
  out->append(header, sizeof header);
  out->append(content);
}

}  // namespace

const std::string& LateAnswerRecords(unsigned request_id) {
  static bool made = false;
  static unsigned made_for = 0;
  static std::string records;
  if (!made || made_for != request_id) {
    records.clear();
    AppendRecord(&records, request_id, FCGI_STDOUT, AnswerBytes(HostErrorAnswer(504), true));
    AppendRecord(&records, request_id, FCGI_STDOUT, "");
    // Application status 0, the request complete.
    FCGI_EndRequestBody end = {};
    end.protocolStatus = FCGI_REQUEST_COMPLETE;
    AppendRecord(&records, request_id, FCGI_END_REQUEST,
                 std::string_view(reinterpret_cast<const char*>(&end), sizeof end));
    made = true;
    made_for = request_id;
  }
  return records;
}

std::string UnknownTypeRecord(int type) {
  FCGI_UnknownTypeBody body = {};
  body.type = static_cast<unsigned char>(type);
  std::string record;
  AppendRecord(&record, FCGI_NULL_REQUEST_ID, FCGI_UNKNOWN_TYPE,
               std::string_view(reinterpret_cast<const char*>(&body), sizeof body));
  return record;
}

}  // namespace kova::host
