// The FastCGI records a download's child answers in, and the late answer's.
#include "host/fastcgi/fastcgi_records.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Parses FastCGI records: (type, request id, content) each.
struct Record {
  // The number from the record's header: 6 is a piece of standard output, 3 the end of the
  // request.
  int type;
  unsigned id;
  std::string content;
};
// A header has eight bytes: version, type, two for the id, two for the length, padding length and
// a reserved one. Numbers have their high byte first, so an id of 258 arrives as 1, 2.
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = (h[4] << 8) | h[5];
    records.push_back({h[1], static_cast<unsigned>((h[2] << 8) | h[3]), bytes.substr(at + 8, length)});
    // Padding follows the content and is counted apart from it, so it has to be skipped as well.
    at += 8 + length + h[6];
  }
  return records;
}

// Reads until the other side ends its output; an error ends the loop too.
std::string Drain(int fd) {
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

TEST(FastCgiRecords, AnAnswerStreamInRecordsThenItsEnd) {
  // A record's length field has 16 bits, so 65535 bytes is the most one can hold and 65536 needs a
  // second record.
  for (const size_t size : {0u, 1u, 65535u, 65536u, 200000u}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string sent;
    for (size_t i = 0; i < size; ++i) sent.push_back(static_cast<char>('a' + i % 26));
    std::string received;
    // Reading goes on beside the writing, since a large answer could fill the socket's buffer and
    // block the writer for good.
    std::thread reader([&] { received = Drain(fds[1]); });
    AnswerStream stream(fds[0], 258);
    // In pieces of uneven sizes, as a download writes its header lines, then chunks.
    bool written = true;
    for (size_t at = 0; at < sent.size();) {
      // The pieces start with 1000, 2000, 4000 and 1000 bytes, the last one cut to what is left.
      const size_t part = std::min<size_t>(sent.size() - at, 1000 + at % 7000);
      written = written && stream.Write(sent.data() + at, part);
      at += part;
    }
    written = written && stream.End();
    // Ends the input for Drain; without it the join below would wait forever.
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
    // Checked after the join, because leaving the test with the thread still joinable would
    // terminate the program.
    ASSERT_TRUE(written) << size;
    const std::vector<Record> records = Records(received);
    ASSERT_GE(records.size(), 2u) << size;
    std::string content;
    // The last two records are left out and checked below. An empty record of type 6 ends the
    // stream, so one in the middle would cut the answer short.
    for (size_t i = 0; i + 2 < records.size(); ++i) {
      EXPECT_EQ(records[i].type, 6) << size;
      EXPECT_FALSE(records[i].content.empty()) << size << ": an empty record inside the stream";
      content += records[i].content;
    }
    EXPECT_EQ(content, sent) << size;
    const Record& stream_end = records[records.size() - 2];
    const Record& request_end = records.back();
    EXPECT_EQ(stream_end.type, 6) << size;
    EXPECT_EQ(stream_end.content, "") << size;
    EXPECT_EQ(request_end.type, 3) << size;
    // Eight zero bytes mean an application status of 0 and a request that was completed.
    EXPECT_EQ(request_end.content, std::string(8, '\0')) << size;
    for (const Record& record : records) EXPECT_EQ(record.id, 258u) << size;
  }
}

TEST(FastCgiRecords, TheLateAnswerIsTheHostsWholeAnswerForItsRequestId) {
  // The id repeats, changes and comes back, so records kept from an earlier call with another id
  // would show.
  for (const unsigned id : {513u, 513u, 1u, 513u}) {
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
