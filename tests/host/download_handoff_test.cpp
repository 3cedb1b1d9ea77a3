// A download's way from its worker to a download process: the request's message, whole or
// refused, and its connection travelling with it.
#include "host/fastcgi/download_handoff.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Builds a request from its parts. An empty `length` stands for a request without a content
// length.
CgiInput Input(std::string method, std::string query, std::string type = "",
               std::string length = "", std::string body = "") {
  CgiInput input;
  input.request_method = std::move(method);
  input.query_string = std::move(query);
  input.content_type = std::move(type);
  // Must come before the next line, which moves `length` away.
  input.has_content_length = !length.empty();
  input.content_length = std::move(length);
  input.body = std::move(body);
  return input;
}

// Compares field by field without stopping, so one run shows all the fields that differ. A field
// added to CgiInput is not covered until it is added here.
void ExpectSame(const Handoff& got, const Handoff& sent, const char* name) {
  EXPECT_EQ(got.request_id, sent.request_id) << name;
  const CgiInput& a = got.input;
  const CgiInput& b = sent.input;
  EXPECT_EQ(a.request_method, b.request_method) << name;
  EXPECT_EQ(a.query_string, b.query_string) << name;
  EXPECT_EQ(a.content_type, b.content_type) << name;
  EXPECT_EQ(a.has_content_length, b.has_content_length) << name;
  EXPECT_EQ(a.content_length, b.content_length) << name;
  EXPECT_EQ(a.body, b.body) << name;
  EXPECT_EQ(a.body_overrun, b.body_overrun) << name;
  EXPECT_EQ(a.late, b.late) << name;
}

// Requests for the encoding test; the channel tests use the first one too. The ids include both
// ends of a 16-bit number, 0 and 65535, and 258, whose bytes 1 and 2 differ, so that swapping them
// would give 513.
const struct {
  const char* name;
  unsigned request_id;
  CgiInput input;
} kRequests[] = {
    {"a GET", 1, Input("GET", "api=KOVA.Backup.App&version=1&method=get_icon&app_name=x")},
    {"nothing at all", 0, Input("", "")},
    {"the largest request id", 65535, Input("GET", "a=b")},
    {"a POST body with NULs and every byte",
     258,
     Input("POST", "api=x", "application/json", "256",
           [] {
             // All 256 byte values once, in agreement with the content length "256"; a codec that
             // stopped at a NUL would lose the whole body, as the first byte is 0.
             std::string all;
             for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
             return all;
           }())},
    {"a body of 60 KiB", 7, Input("POST", "", "application/json", "61440", std::string(61440, 'x'))},
};

TEST(DownloadHandoff, AMessageDecodesToWhatWasEncoded) {
  for (const auto& row : kRequests) {
    Handoff sent;
    sent.request_id = row.request_id;
    sent.input = row.input;
    // Set for the even ids, 0 and 258, and clear for the odd ones, so both values make the trip.
    sent.input.body_overrun = row.request_id % 2 == 0;
    const std::string message = EncodeHandoff(sent);
    Handoff got;
    ASSERT_TRUE(DecodeHandoff(message.data(), message.size(), &got)) << row.name;
    ExpectSame(got, sent, row.name);
  }
}

TEST(DownloadHandoff, AnythingButOneWholeMessageIsRefused) {
  Handoff sent;
  sent.request_id = 9;
  sent.input = Input("POST", "api=x", "application/json", "3", "abc");
  const std::string message = EncodeHandoff(sent);
  Handoff got;
  // Tries each proper beginning of the message, from no bytes at all to all but the last.
  for (size_t cut = 0; cut < message.size(); ++cut)
    EXPECT_FALSE(DecodeHandoff(message.data(), cut, &got)) << "cut at " << cut;
  const std::string longer = message + "x";
  EXPECT_FALSE(DecodeHandoff(longer.data(), longer.size(), &got)) << "a byte after it";
  std::string unknown_flag = message;
  // Or-ing in the top bit leaves the flags already there as they were, so the added bit is the
  // only difference from a valid message.
  unknown_flag[2] = static_cast<char>(unknown_flag[2] | 0x80);
  EXPECT_FALSE(DecodeHandoff(unknown_flag.data(), unknown_flag.size(), &got)) << "a flag";
  std::string too_long = message;
  too_long[3] = '\x7f';  // the first text's length, far past the end
  EXPECT_FALSE(DecodeHandoff(too_long.data(), too_long.size(), &got)) << "a length";
}

// A socket pair as the loaded process makes it, and a pipe to hand over as the connection.
class HandoffChannel : public ::testing::Test {
 protected:
  // channel_[1] is the sending end and channel_[0] the receiving one. SOCK_SEQPACKET keeps message
  // boundaries, so one send is one receive.
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel_), 0);
    ASSERT_EQ(pipe(connection_), 0);
  }
  void TearDown() override {
    // A test that closes an end itself must set it to -1, or its number would be closed a second
    // time here, by when it may belong to another file.
    for (int fd : {channel_[0], channel_[1], connection_[0], connection_[1]})
      if (fd >= 0) close(fd);
  }

  int channel_[2] = {-1, -1};
  int connection_[2] = {-1, -1};
};

TEST_F(HandoffChannel, TheConnectionArrivesWithItsRequest) {
  Handoff sent;
  sent.request_id = 3;
  sent.input = kRequests[0].input;
  // Sending leaves connection_[1] open in this process; TearDown closes it.
  ASSERT_TRUE(SendHandoff(channel_[1], connection_[1], sent));
  Handoff got;
  bool ended = false;
  // Returns a new descriptor for the same pipe end, which the receiver has to close.
  const int fd = ReceiveHandoff(channel_[0], &got, &ended);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(ended);
  ExpectSame(got, sent, "sent");
  // The same pipe: what is written on the descriptor received comes out of the one kept.
  ASSERT_EQ(write(fd, "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(connection_[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(fd);
  // No sender left: the end of the channel.
  close(channel_[1]);
  channel_[1] = -1;
  // With -1 returned, `ended` tells a closed channel from a message that could not be used.
  EXPECT_EQ(ReceiveHandoff(channel_[0], &got, &ended), -1);
  EXPECT_TRUE(ended);
}

// A false return means that nothing was handed over and the worker must answer the request itself.
TEST_F(HandoffChannel, WhatCannotBeHandedOverStaysWithTheWorker) {
  Handoff large;
  large.request_id = 1;
  large.input = Input("POST", "", "application/json", "70000", std::string(70000, 'x'));
  EXPECT_FALSE(SendHandoff(channel_[1], connection_[1], large)) << "over the limit";
  Handoff small;
  small.request_id = 1;
  small.input = kRequests[0].input;
  EXPECT_FALSE(SendHandoff(-1, connection_[1], small)) << "no channel";
  close(channel_[0]);
  channel_[0] = -1;
  EXPECT_FALSE(SendHandoff(channel_[1], connection_[1], small)) << "nothing receives";
  // A full queue: sent without waiting until it takes no more.
  int fresh[2];
  // A new pair, because the receiving end of channel_ is closed by now.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fresh), 0);
  // Nothing reads from this pair, so a send that waited would hang here. The bound of 100000 turns
  // a send that is never refused into a failed check instead of an endless loop.
  int sent = 0;
  while (sent < 100000 && SendHandoff(fresh[1], connection_[1], small)) ++sent;
  EXPECT_LT(sent, 100000) << "a queue without end";
  close(fresh[0]);
  close(fresh[1]);
}

}  // namespace
}  // namespace kova::host
