// The check of a FastCGI request head before libfcgi may read it: a table of heads, each with
// its verdict and, for a refusal, its reason.
#include "host/core/fastcgi_head_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kova::host {
namespace {

// Builds request heads byte by byte and compares the checker's verdict on each with the expected
// one. Record lays down the eight-byte header, without padding, and the content after it; Begin
// and Params build on it, Pair supplies the parameter bytes, and Check hands the result to
// CheckRequestHead. The content length has only two bytes, so longer content must be split before
// it comes here, as Params does.
std::string Record(int type, const std::string& content, unsigned id = 1, int version = 1) {
  std::string out = {static_cast<char>(version),
                     static_cast<char>(type),
                     static_cast<char>(id >> 8),
                     static_cast<char>(id & 0xff),
                     static_cast<char>(content.size() >> 8),
                     static_cast<char>(content.size() & 0xff),
                     0,
                     0};
  return out + content;
}

// The role is the second byte of an eight-byte body, its high byte being zero: 1 is the responder,
// 2 the authorizer.
std::string Begin(int role = 1, unsigned id = 1) {
  return Record(1, std::string{0, static_cast<char>(role), 0, 0, 0, 0, 0, 0}, id);
}

// A name-value pair, each length in one byte below 128, else in four.
std::string Pair(const std::string& name, const std::string& value) {
  std::string out;
  for (size_t length : {name.size(), value.size()}) {
    if (length < 128) {
      out.push_back(static_cast<char>(length));
    } else {
      // The top bit marks the four-byte form: a length of 300 becomes 80 00 01 2c in hex.
      out += {static_cast<char>(0x80 | (length >> 24)), static_cast<char>(length >> 16),
              static_cast<char>(length >> 8), static_cast<char>(length)};
    }
  }
  return out + name + value;
}

std::string Params(const std::string& stream, unsigned id = 1) {
  std::string out;
  // 65535 is the most one record can carry, so a stream of 70000 bytes becomes records of 65535
  // and 4465, and a pair may straddle two of them.
  for (size_t at = 0; at < stream.size(); at += 65535)
    out += Record(4, stream.substr(at, 65535), id);
  // The empty record ends the parameters; for an empty stream it is the only one.
  return out + Record(4, "", id);
}

HeadVerdict Check(const std::string& bytes) {
  return CheckRequestHead(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(FastCgiHeadCheck, EachHeadGetsItsVerdict) {
  using Kind = HeadVerdict::Kind;
  // Q has an empty value, which is allowed; an empty name is refused below.
  const std::string sound = Begin() + Params(Pair("REQUEST_METHOD", "GET") + Pair("Q", ""));
  std::string many;
  // The <= makes one pair more than the limit.
  for (size_t i = 0; i <= kMaxParams; ++i) many += Pair("P" + std::to_string(i), "");
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string reason;
  };
  // Missing bytes are judged by whether more can come. The record cut to 10 of its 12 bytes is
  // incomplete, while the pair cut to 8 of its 11 is refused, since the empty record after it has
  // closed the stream. The huge lengths are refused on sight, with only three bytes of data behind
  // them.
  const std::vector<Case> cases = {
      {"a sound head", sound, Kind::kComplete, ""},
      {"a sound head and a body after it", sound + Record(5, "{}"), Kind::kComplete, ""},
      {"a long value, four-byte lengths", Begin() + Params(Pair("HTTP_X", std::string(300, 'v'))),
       Kind::kComplete, ""},
      {"nothing yet", "", Kind::kIncomplete, ""},
      {"BEGIN_REQUEST alone", Begin(), Kind::kIncomplete, ""},
      {"a record cut short", Begin() + Record(4, Pair("A", "b")).substr(0, 10), Kind::kIncomplete,
       ""},
      {"version 2", Record(1, std::string(8, '\0'), 1, 2), Kind::kRefused,
       "a record of FastCGI version 2"},
      {"PARAMS first", Params(Pair("A", "b")), Kind::kRefused,
       "the first record is no BEGIN_REQUEST"},
      {"FCGI_GET_VALUES first", Record(9, "", 0), Kind::kRefused,
       "the first record is no BEGIN_REQUEST"},
      {"request id 0", Begin(1, 0), Kind::kRefused, "a BEGIN_REQUEST with request id 0"},
      {"BEGIN_REQUEST of 7 bytes", Record(1, std::string(7, '\0')), Kind::kRefused,
       "a BEGIN_REQUEST of the wrong length"},
      {"the authorizer role", Begin(2) + Params(""), Kind::kRefused,
       "a role other than the responder's"},
      {"BEGIN_REQUEST twice", Begin() + Begin(), Kind::kRefused, "a second BEGIN_REQUEST"},
      {"the body before the parameters end", Begin() + Record(5, "x"), Kind::kRefused,
       "a record of type 5 before the parameters ended"},
      {"another request id", Begin() + Params("", 2), Kind::kRefused,
       "a record of another request id"},
      {"a name of no length", Begin() + Params(Pair("", "v")), Kind::kRefused,
       "a parameter without a name"},
      {"a value over the limit", Begin() + Params(Pair("V", std::string(kMaxParamBytes, 'v'))),
       Kind::kRefused, "a parameter longer than 131072 bytes"},
      {"lengths of 2^31 - 1",
       Begin() + Record(4,
                        "\xff\xff\xff\xff\xff\xff\xff\xff"
                        "abc"),
       Kind::kRefused, "a parameter longer than 131072 bytes"},
      {"more pairs than the limit", Begin() + Params(many), Kind::kRefused,
       "more than 1000 parameters"},
      {"a pair cut by the stream's end", Begin() + Params(Pair("NAME", "value").substr(0, 8)),
       Kind::kRefused, "a parameter cut short"},
  };
  for (const Case& row : cases) {
    const HeadVerdict verdict = Check(row.bytes);
    EXPECT_EQ(verdict.kind, row.kind) << row.name << ": " << verdict.reason;
    EXPECT_EQ(verdict.reason, row.reason) << row.name;
  }
}

// Request id 0 makes a record a management one, so even type 5, otherwise the body's, is reported
// as unknown here.
TEST(FastCgiHeadCheck, AManagementRecordOfAnUnknownTypeIsNamed) {
  for (int type : {11, 5, 200}) {
    const HeadVerdict verdict = Check(Record(type, "", 0));
    EXPECT_EQ(verdict.kind, HeadVerdict::Kind::kUnknownType) << type;
    EXPECT_EQ(verdict.type, type);
  }
}

}  // namespace
}  // namespace kova::host
