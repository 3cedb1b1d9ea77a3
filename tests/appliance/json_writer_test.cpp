// The framework's compact JSON writer against the JSON library's own, byte for byte, on values an
// answer can hold: every type, the escapes, UTF-8 (sound and broken), numbers at their edges,
// member order, arrays with holes, and a parsed text with comments.
#include "appliance/webapi/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace kova::webapi {
namespace {

// Gives the reference text. An empty indentation makes the library write without line breaks and
// padding, which is the compact form; its other settings stay at their defaults, so its own
// choices for NaN and infinity become the expected ones too.
std::string ByLibrary(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream text;
  writer->write(value, &text);
  return text.str();
}

// Members go in through operator[], so a repeated name would keep its last value. The library
// sorts members by name, so the order given here is not the order written: b, a, B comes out as B,
// a, b.
Json::Value Object(std::initializer_list<std::pair<std::string, Json::Value>> members) {
  Json::Value object(Json::objectValue);
  for (const auto& member : members) object[member.first] = member.second;
  return object;
}

Json::Value Array(std::initializer_list<Json::Value> items) {
  Json::Value array(Json::arrayValue);
  for (const auto& item : items) array.append(item);
  return array;
}

TEST(JsonWriter, WritesWhatTheLibraryWrites) {
  Json::Value holes(Json::arrayValue);
  // Assigning index 3 of an empty array makes its size 4, while 0 to 2 are never stored. A writer
  // that walks the stored elements instead of the indexes would lose them.
  holes[3] = "fourth";
  // Size 6 with 0, 2 and 5 stored, so the holes at 1, 3 and 4 lie between elements and not just in
  // front of them.
  Json::Value gaps(Json::arrayValue);
  gaps[0] = 1;
  gaps[2] = Json::Value(Json::arrayValue);
  gaps[5] = 3;
  // The length is given because construction from the pointer alone would stop at the NUL and keep
  // "a".
  const std::string nul("a\0b", 3);
  const struct {
    const char* name;
    Json::Value value;
  } cases[] = {
      {"null", Json::Value()},
      {"booleans", Array({true, false})},
      {"ints", Array({0, -1, std::numeric_limits<Json::Int64>::min(),
                      std::numeric_limits<Json::Int64>::max()})},
      {"uints", Array({Json::UInt64(0), std::numeric_limits<Json::UInt64>::max()})},
      {"reals", Array({0.0, -0.0, 0.1, 1.0, 1e300, -2.5e-300, 123456789012345678.0,
                       std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})},
      {"plain string", "MariaDB 10.11 /var/lib/mysql"},
      {"empty string", ""},
      {"string value made empty, with no text yet", Json::Value(Json::stringValue)},
      {"escapes", "quote \" backslash \\ slash / \b\f\n\r\t \x01 \x1f \x7f"},
      {"a quote alone", "say \"hi\""},
      {"a backslash alone", "C:\\kova"},
      {"a control character alone", "tab\there"},
      {"a NUL inside", Json::Value(nul)},
      {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"broken UTF-8", "\xc3 \xe2\x82 \xed\xa0\x80 \xc0\xaf \xf8\x80 \xff tail\xf0\x9f"},
      {"empty containers", Array({Json::Value(Json::arrayValue), Json::Value(Json::objectValue)})},
      {"member order", Object({{"b", 1}, {"a", 2}, {"B", 3}, {"aa", 4}, {"", 5}, {"a\x01", 6},
                               {"\xc3\xa9", 7}})},
      {"array with holes", holes},
      {"array with holes between its elements", gaps},
      {"nested", Object({{"data", Array({Object({{"name", "mail"}, {"size", 12.5},
                                                 {"apps", Array({"x", Json::Value()})}})})}})},
  };
  for (const auto& c : cases) {
    // The prefix shows that the writer appends; the same prefix goes in front of the library's
    // text.
    std::string out = "prefix:";
    AppendCompactJson(c.value, &out);
    EXPECT_EQ(out, "prefix:" + ByLibrary(c.value)) << c.name;
  }
}

TEST(JsonWriter, ValuesWithCommentsAsTheLibraryWritesThem) {
  const char* texts[] = {
      "// before\n[1, /* inside */ 2]",
      "{\"a\": 1 // after a\n, \"b\": [true] /* after b */}",
  };
  for (const char* text : texts) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // collectComments makes the reader attach the comments to the values. Without it the parsed
    // values would carry none, and this test would add nothing to the one above.
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    const std::string source(text);
    // A failed parse ends the test, since both writers could still agree on a value that was never
    // filled.
    ASSERT_TRUE(reader->parse(source.data(), source.data() + source.size(), &value, &errors))
        << text;
    std::string out = "x";
    AppendCompactJson(value, &out);
    EXPECT_EQ(out, "x" + ByLibrary(value)) << text;
  }
}

}  // namespace
}  // namespace kova::webapi
