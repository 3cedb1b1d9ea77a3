// The JSON text the host reads from outside: what it accepts, what it refuses, and the words
// and place of each refusal.
#include "host/core/json_text.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/core/value_typing.h"

namespace kova::host {
namespace {

using namespace std::string_literals;

// Written without indentation, the value stays on one line of a failure message.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Nested(2) gives "[[]]". The bracket that opens level n stands at column n, from which the
// too-deep rows below derive their columns.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct Accepted {
  const char* name;
  std::string text;
  std::string value;  // the same value, written plainly
};

// Reads the expected value with the JSON library's own reader at its default settings, so that the
// expectation does not rest on ParseJsonText. A mistyped row shows up as a failure that prints its
// text, and the test goes on.
Json::Value Plain(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

TEST(JsonText, AcceptsOneJsonText) {
  // Json::Value compares the type as well as the value, so the exponent row expects 1500.0, a
  // real; the integer 1500 would not match. The 100 brackets inside a string go past the limit of
  // 64, so a depth count that did not skip strings would refuse that row.
  const Accepted cases[] = {
      {"zero", "0", "0"},
      {"negative zero", "-0", "0"},
      {"exponent", "1.5e3", "1500.0"},
      {"string", "\"a\"", "\"a\""},
      {"surrounding whitespace", " \t\r\n{\"a\":[1,true,null]}\n", "{\"a\":[1,true,null]}"},
      {"escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {"two-byte UTF-8", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"four-byte UTF-8", "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
      {"surrogate pair escape", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"a later member stands", R"({"a":1,"a":2})", R"({"a":2})"},
      {"as deep as allowed", Nested(kMaxJsonDepth), Nested(kMaxJsonDepth)},
      {"brackets in a string do not nest", "[\"" + std::string(100, '[') + "\"]",
       "[\"" + std::string(100, '[') + "\"]"},
  };
  for (const Accepted& c : cases) {
    Json::Value value;
    std::string error;
    // Fatal, because after a refusal there is no parsed value worth comparing.
    ASSERT_TRUE(ParseJsonText(c.text, &value, DuplicateMembers::kLastStands, &error))
        << c.name << ": " << error;
    EXPECT_EQ(value, Plain(c.value)) << c.name << ": " << Compact(value);
  }
}

struct Refused {
  const char* name;
  std::string text;
  std::string what;   // words the message holds
  std::string where;  // and the place it ends with
};

// Every row is a text the JSON library alone, with the host's settings, would take or
// misname; each refusal says what is wrong and where.
TEST(JsonText, RefusesWhatTheGrammarRefusesAndSaysWhereIt) {
  // Columns count bytes from 1, and a text that ends too early is refused one past its last byte:
  // the ten bytes of the unclosed row give column 11. In the first too-deep row six bytes come
  // first and two levels are already open, so the 63rd bracket opens level 65 at column 6 + 63 =
  // 69. On the third line two spaces and one open level give 2 + 64 = 66. The rows with a NUL need
  // the s suffix, since a string made from a plain literal would end there.
  const Refused cases[] = {
      {"leading zero", R"({"check": 01})", "", "line 1, column 12"},
      {"minus alone", "-", "", "line 1, column 2"},
      {"point without digits", "1.", "", "line 1, column 3"},
      {"plus sign", "+1", "", "line 1, column 1"},
      {"trailing comma in an array", "[1,]", "", "line 1, column 4"},
      {"trailing comma in an object", "{\"a\":1,\n}", "", "line 2, column 1"},
      {"comment", "[] // none", "", "line 1, column 4"},
      {"single quotes", "['a']", "", "line 1, column 2"},
      {"two texts", "{} {}", "", "line 1, column 4"},
      {"empty", "", "", "line 1, column 1"},
      {"unclosed", "{\"apps\": [", "", "line 1, column 11"},
      {"raw control character", "{\"a\": \"x\x01y\"}", "control character", "line 1, column 9"},
      {"raw tab", "\"a\tb\"", "control character", "line 1, column 3"},
      {"raw control character in a name", "{\"a\x1F\": 1}", "control character",
       "line 1, column 4"},
      {"raw newline", "[\"a\nb\"]", "control character", "line 1, column 4"},
      {"lone high surrogate", R"({"notes": "no\ud800tes"})", "surrogate", "line 1, column 20"},
      {"lone low surrogate", R"("\udc00")", "surrogate", "line 1, column 7"},
      {"high surrogate at the end", R"("\ud800")", "surrogate", "line 1, column 8"},
      {"overlong UTF-8", "\"\xC0\xAE\"", "UTF-8", "line 1, column 2"},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", "UTF-8", "line 1, column 3"},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", "UTF-8", "line 1, column 3"},
      {"truncated UTF-8", "\"\xE2\x82\"", "UTF-8", "line 1, column 4"},
      {"NUL after the text", "1\0 2"s, "a NUL byte", "line 1, column 2"},
      {"NUL in a string", "[\"a\0\"]"s, "a NUL byte", "line 1, column 4"},
      {"byte order mark", "\xEF\xBB\xBF{}", "a byte order mark", "line 1, column 1"},
      {"too deep", "[{\"a\":" + Nested(kMaxJsonDepth) + "}]",
       "nested deeper than 64", "line 1, column 69"},
      {"too deep on the third line", "{\n\"a\":\n  " + Nested(kMaxJsonDepth + 1) + "}",
       "nested deeper than 64", "line 3, column 66"},
  };
  for (const Refused& c : cases) {
    Json::Value value(7);
    std::string error;
    EXPECT_FALSE(ParseJsonText(c.text, &value, DuplicateMembers::kLastStands, &error)) << c.name;
    // An empty c.what is found in whatever message comes, so those rows check the place alone.
    EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
    const std::string tail = " at " + c.where;
    // Strictly longer, so that a message holding only the place, with no words on what is wrong,
    // fails too. Testing the size first also keeps the unsigned subtraction from wrapping.
    EXPECT_TRUE(error.size() > tail.size() && error.compare(error.size() - tail.size(),
                                                            tail.size(), tail) == 0)
        << c.name << ": " << error;
    EXPECT_EQ(value, Json::Value(7)) << c.name << ": a refused text leaves the value alone";
  }
}

TEST(JsonText, ARefusalNeverRepeatsTheText) {
  // The secret stands in turn before a raw control character, before a bad UTF-8 byte, as a bare
  // word and as a repeated member name. The last text is refused only because the call asks for
  // kRefused.
  for (const std::string& text : {"{\"pwd\": \"s3cret\x01\"}"s, "[\"s3cret\xC0\xAE\"]"s,
                                  "{\"pwd\": s3cret}"s, "{\"s3cret\": 1, \"s3cret\": 2}"s}) {
    Json::Value value;
    std::string error;
    EXPECT_FALSE(ParseJsonText(text, &value, DuplicateMembers::kRefused, &error)) << text;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

TEST(JsonText, AMemberNamedTwiceIsRefusedWhereAsked) {
  Json::Value value;
  std::string error;
  EXPECT_FALSE(
      ParseJsonText("{\"apps\": [],\n \"apps\": []}", &value, DuplicateMembers::kRefused, &error));
  // The second line begins with a space, so column 2 is the opening quote of the repeated name.
  EXPECT_EQ(error, "a member named twice in one object at line 2, column 2");
  // Not mistaken for it: a lone surrogate in such a file is said as what it is.
  EXPECT_FALSE(ParseJsonText(R"({"notes": "no\ud800tes"})", &value, DuplicateMembers::kRefused,
                             &error));
  // The string still holds the first refusal when the second call starts, so this also requires
  // the call to replace the message instead of adding to it.
  EXPECT_EQ(error.find("named twice"), std::string::npos) << error;
  EXPECT_NE(error.find("surrogate"), std::string::npos) << error;
}

TEST(JsonText, NulInValueLooksAtEveryStringAndName) {
  struct Case {
    const char* name;
    std::string json;
    bool nul;
  };
  const Case cases[] = {
      {"none", R"({"a":["b",{"c":"d"}],"e":1})", false},
      {"in a string", R"("a\u0000")", true},
      {"deep in an array", R"([1,[2,["\u0000"]]])", true},
      {"in a member name", R"({"ok":1,"a\u0000b":1})", true},
      {"in a nested member's value", R"({"a":{"b":"\u0000"}})", true},
  };
  for (const Case& c : cases) {
    Json::Value value;
    ASSERT_TRUE(ParseJsonText(c.json, &value)) << c.name;
    EXPECT_EQ(NulInValue(value), c.nul) << c.name;
  }
}

TEST(ValueTyping, JsonWhenTheWholeTextIsJsonAndTheTextOtherwise) {
  struct Case {
    std::string text;
    Json::Value value;
  };
  // Quotes come off only when the whole text parses: the quoted 5 becomes the string 5, while
  // quoted texts with a raw tab or a lone surrogate stay as typed, quotes included. An empty text
  // becomes an empty string, not null.
  const Case cases[] = {
      {"5", Json::Value(5)},
      {"\"5\"", Json::Value("5")},
      {"true", Json::Value(true)},
      {"01", Json::Value("01")},
      {"", Json::Value("")},
      {"app_root", Json::Value("app_root")},
      {"[1", Json::Value("[1")},
      {"\"a\tb\"", Json::Value("\"a\tb\"")},
      {"\"\\ud800\"", Json::Value("\"\\ud800\"")},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeValue(c.text), c.value) << "[" << c.text << "]";
}

}  // namespace
}  // namespace kova::host
