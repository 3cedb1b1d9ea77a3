// The late answer's FastCGI records, which the host writes itself.
#include "host/fastcgi/fastcgi_records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Parses FastCGI records: (type, request id, content) each.
struct Record {
  int type;
  unsigned id;
  std::string content;
};
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  // A header needs eight bytes; a shorter rest at the end is left out.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = (h[4] << 8) | h[5];
    records.push_back({h[1], static_cast<unsigned>((h[2] << 8) | h[3]), bytes.substr(at + 8, length)});
    // Byte 6 is the padding length, which must be skipped to land on the next header.
    at += 8 + length + h[6];
  }
  return records;
}

TEST(FastCgiRecords, TheLateAnswerIsTheHostsWholeAnswerForItsRequestId) {
  // 513 is 0x0201, so swapped id bytes would show as 258; returning to it after 1 shows that no
  // earlier id lingers.
  for (const unsigned id : {513u, 513u, 1u, 513u}) {
    // The output, the empty record that closes it, and the end of the request.
    const std::vector<Record> records = Records(LateAnswerRecords(id));
    ASSERT_EQ(records.size(), 3u) << id;
    EXPECT_EQ(records[0].type, 6) << id;
    EXPECT_EQ(records[0].content.rfind("Status: 504 Gateway Timeout\r\n", 0), 0u)
        << records[0].content;
    EXPECT_EQ(records[1].content, "") << id;
    EXPECT_EQ(records[2].type, 3) << id;
    for (const Record& record : records) EXPECT_EQ(record.id, id);
  }
}

}  // namespace
}  // namespace kova::host
