// Form decoding, the content length and a whole CGI request turned into a method and its
// parameters, in process.
#include "host/core/request_parsing.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/form_encoding.h"

namespace kova::host {
namespace {

using namespace std::string_literals;

// This function shares its name with the library's namespace. A name before :: is looked up among
// namespaces and types only, so Json::Value still means the library's type here.
Json::Value Json(const std::string& text) {
  Json::Value value;
  std::string errors;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

TEST(FormEncoding, DecodesPairsInOrder) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // A plus sign becomes a space but %2B stays a plus, so the plus signs have to be replaced before
  // the escapes are decoded, or in the same pass. A piece splits at its first equals sign, which
  // leaves b=c as a value, and empty pieces between ampersands are skipped. Repeated names both
  // stay, in order; choosing between them is left to the caller.
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a+b=c%20d%2B", {{"a b", "c d+"}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"flag", {{"flag", ""}}},
      {"a=", {{"a", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"%4a%4A=%00", {{"JJ", "\0"s}}},
      {"%E2%82%AC=x", {{"\xE2\x82\xAC", "x"}}},
  };
  for (const Case& c : cases) {
    std::vector<FormPair> pairs;
    std::string reason;
    ASSERT_TRUE(DecodeForm(c.text, &pairs, &reason)) << "[" << c.text << "] " << reason;
    // Copied into standard pairs, which can be compared with the expected list and printed by a
    // failure.
    std::vector<std::pair<std::string, std::string>> got;
    for (const FormPair& pair : pairs) got.emplace_back(pair.name, pair.value);
    EXPECT_EQ(got, c.pairs) << "[" << c.text << "]";
  }
}

TEST(FormEncoding, RefusesBadEscapesAndEmptyNames) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // An empty piece is skipped, but a piece with an equals sign and nothing before it is refused,
  // even when its value is empty too.
  const Case cases[] = {
      {"a=%", "bad percent-encoding"},      {"a=%4", "bad percent-encoding"},
      {"a=%zz", "bad percent-encoding"},    {"%g1=1", "bad percent-encoding"},
      {"a=1&b=%2", "bad percent-encoding"}, {"=1", "a parameter without a name"},
      {"a=1&=", "a parameter without a name"},
  };
  for (const Case& c : cases) {
    // One pair is there beforehand. The row a=1&b=%2 goes wrong after a good pair, so a decoder
    // that stored pairs as it went would leave a different count.
    std::vector<FormPair> pairs{{"kept", "kept"}};
    std::string reason;
    EXPECT_FALSE(DecodeForm(c.text, &pairs, &reason)) << "[" << c.text << "]";
    EXPECT_EQ(reason, c.reason) << "[" << c.text << "]";
    EXPECT_EQ(pairs.size(), 1u) << "[" << c.text << "]: the output is left alone";
  }
}

TEST(ContentLength, ReadsDigitsUpToTheLimit) {
  using Kind = ContentLength::Kind;
  struct Case {
    // Tells an absent header from one that is present but empty; both read as kNone.
    bool set;
    std::string text;
    Kind kind;
    size_t bytes;
  };
  // The limit itself is allowed: 1048576 bytes pass and one more is too large. The long row of
  // nines does not fit in 64 bits and has to come out as too large, not wrapped round to a small
  // length. Leading zeros are fine here, unlike in a version. For the kinds other than kLength,
  // bytes is 0.
  const Case cases[] = {
      {false, "", Kind::kNone, 0},
      {true, "", Kind::kNone, 0},
      {true, "0", Kind::kLength, 0},
      {true, "007", Kind::kLength, 7},
      {true, "1048576", Kind::kLength, kMaxBodyBytes},
      {true, "1048577", Kind::kTooLarge, 0},
      {true, "99999999999999999999999", Kind::kTooLarge, 0},
      {true, "-1", Kind::kNotANumber, 0},
      {true, "+1", Kind::kNotANumber, 0},
      {true, " 1", Kind::kNotANumber, 0},
      {true, "1 ", Kind::kNotANumber, 0},
      {true, "0x10", Kind::kNotANumber, 0},
  };
  for (const Case& c : cases) {
    CgiInput input;
    input.has_content_length = c.set;
    input.content_length = c.text;
    const ContentLength length = ReadContentLength(input);
    EXPECT_EQ(length.kind, c.kind) << "[" << c.text << "]";
    EXPECT_EQ(length.bytes, c.bytes) << "[" << c.text << "]";
  }
}

TEST(MethodKey, AVersionIsWrittenAsJsonWritesAWholeNumber) {
  // The range ends at 2147483647, the largest 32-bit int; one more is refused, not wrapped to a
  // negative number. 1.0 and 1e0 equal one but are refused for how they are written.
  const struct {
    std::string text;
    bool read;
    int version;
  } cases[] = {
      {"0", true, 0},           {"1", true, 1},          {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"99999999999", false, 0}, {"01", false, 0},
      {"00", false, 0},         {"+1", false, 0},        {"-1", false, 0},
      {"1.0", false, 0},        {"1e0", false, 0},       {"", false, 0},
      {" 1", false, 0},         {"1 ", false, 0},        {"\xd9\xa1", false, 0},
  };
  for (const auto& c : cases) {
    // No accepted text can give -7, as negative versions are refused, so finding it afterwards
    // shows that a refusal wrote nothing.
    int version = -7;
    EXPECT_EQ(ParseVersion(c.text, &version), c.read) << "[" << c.text << "]";
    EXPECT_EQ(version, c.read ? c.version : -7) << "[" << c.text << "]";
  }
}

// Leaves the length, the content type and the body at their defaults, as for a request without a
// body.
CgiInput Get(const std::string& query) {
  CgiInput input;
  input.request_method = "GET";
  input.query_string = query;
  return input;
}

// The length is taken from the body, so the request starts out consistent; the refusal rows then
// change one field to break it.
CgiInput Post(const std::string& query, const std::string& type, const std::string& body) {
  CgiInput input;
  input.request_method = "POST";
  input.query_string = query;
  input.content_type = type;
  input.has_content_length = true;
  input.content_length = std::to_string(body.size());
  input.body = body;
  return input;
}

// A complete and valid method key, so that a refusal row built on it can fail only for the fault
// it adds.
constexpr const char* kKey = "api=KOVA.AppBackup&version=1&method=list";

TEST(CgiRequest, NamesTheMethodAndTypesTheParameters) {
  struct Case {
    const char* name;
    CgiInput input;
    std::string api;
    int version;
    std::string method;
    // The parameters as JSON text, without api, version and method, which go into the key.
    std::string params;
  };
  // Query and form values are typed one by one: 5 becomes a number, the quoted x and the bare word
  // become strings, and an empty value an empty string. A JSON body is left as sent, so its "5"
  // stays a string, yet its version may be the string "3". The key may be split between query and
  // body. The content type matches in whatever case and with a charset after it, and it does not
  // matter when the body is empty: text/plain passes here but gets 415 below, where there is a
  // body.
  const Case cases[] = {
      {"query string", Get("api=A.B&version=2&method=get&n=5&s=%22x%22&w=word&e="), "A.B", 2,
       "get", R"({"e":"","n":5,"s":"x","w":"word"})"},
      {"a later parameter replaces", Get("api=A&version=1&method=m&a=1&a=2"), "A", 1, "m",
       R"({"a":2})"},
      {"form body after the query", Post("api=A&a=1", "application/x-www-form-urlencoded",
                                         "version=1&method=m&a=%5B1%5D"),
       "A", 1, "m", R"({"a":[1]})"},
      {"JSON body taken as it is",
       Post("", "Application/JSON; charset=utf-8",
            R"({"api":"A","version":"3","method":"m","a":"5","b":{"c":null}})"),
       "A", 3, "m", R"({"a":"5","b":{"c":null}})"},
      {"password in a body", Post(kKey, "application/json", R"({"mysql_pwd":"pw"})"),
       "KOVA.AppBackup", 1, "list", R"({"mysql_pwd":"pw"})"},
      {"an empty POST", Post(kKey, "text/plain", ""), "KOVA.AppBackup", 1, "list", "{}"},
      {"version zero", Get("api=A&version=0&method=m"), "A", 0, "m", "{}"},
  };
  for (const Case& c : cases) {
    ParsedRequest request;
    HttpError error;
    ASSERT_TRUE(ParseCgiRequest(c.input, &request, &error)) << c.name << ": " << error.reason;
    EXPECT_EQ(request.key.api, c.api) << c.name;
    EXPECT_EQ(request.key.version, c.version) << c.name;
    EXPECT_EQ(request.key.method, c.method) << c.name;
    // Compared as parsed values, so neither spacing nor the order of members matters.
    EXPECT_EQ(request.params, Json(c.params)) << c.name << ": " << request.params;
  }
}

TEST(CgiRequest, RefusesWithTheStatusAndAReason) {
  CgiInput late = Get(kKey);
  late.late = true;
  // The two bytes of the body agree with the announced length; the flag alone makes this request
  // wrong.
  CgiInput overrun = Post(kKey, "application/json", "{}");
  overrun.body_overrun = true;
  // Three bytes announced, two received.
  CgiInput short_body = Post(kKey, "application/json", "{}");
  short_body.content_length = "3";
  CgiInput get_with_body = Post(kKey, "application/json", "{}");
  get_with_body.request_method = "GET";
  // The body is one byte over the limit while the header announces a single byte. The row expects
  // 413, so the size that arrived has to be judged before the mismatch with the header, which
  // would give 400.
  CgiInput too_large = Post(kKey, "application/json", std::string(kMaxBodyBytes + 1, ' '));
  too_large.content_length = "1";
  struct Case {
    const char* name;
    CgiInput input;
    int status;
    std::string reason;  // words the reason holds
  };
  // In the too-deep row five bytes come before the brackets and the object is level 1, so the 64th
  // bracket opens level 65 at column 5 + 64 = 69. The row api=5 is refused because the value is
  // typed as a number, and a name has to be a string.
  const Case cases[] = {
      {"late", late, 408, "not received in time"},
      {"request method", [] { CgiInput i = Get(kKey); i.request_method = "PUT"; return i; }(),
       405, "request method not allowed"},
      {"announced too large", [] { CgiInput i = Post(kKey, "application/json", "");
                                   // The body is empty, so the announcement alone has to bring the
                                   // refusal.
                                   i.content_length = "2000000"; return i; }(),
       413, "too large"},
      {"arrived too large", too_large, 413, "too large"},
      {"length not a number", [] { CgiInput i = Post(kKey, "application/json", "");
                                   // A reader that took signed numbers would see zero here, which
                                   // agrees with the empty body.
                                   i.content_length = "-0"; return i; }(),
       400, "Content-Length is not a number"},
      {"overrun", overrun, 400, "does not match Content-Length"},
      {"short", short_body, 400, "does not match Content-Length"},
      {"GET with a body", get_with_body, 400, "a GET request with a body"},
      {"other body type", Post(kKey, "text/plain", "a=1"), 415, "neither a form nor JSON"},
      {"bad escape in the query", Get("api=A%zz"), 400, "query string: bad percent-encoding"},
      {"nameless in the form", Post(kKey, "application/x-www-form-urlencoded", "=1"), 400,
       "form body: a parameter without a name"},
      {"password in the query", Get(std::string(kKey) + "&mysql_pwd=pw"), 400,
       "must travel in a POST body"},
      {"JSON body an array", Post(kKey, "application/json", "[]"), 400,
       "the body is not a JSON object"},
      {"JSON body with a raw control character", Post(kKey, "application/json", "{\"a\":\"\x01\"}"),
       400, "the body is not valid JSON: syntax error"},
      {"JSON body with a lone surrogate", Post(kKey, "application/json", R"({"a":"\ud800"})"),
       400, "surrogate"},
      {"JSON body too deep", Post(kKey, "application/json", "{\"a\":" + std::string(65, '[') +
                                                                std::string(65, ']') + "}"),
       400, "nested deeper than 64 at line 1, column 69"},
      {"NUL in a query value", Get(std::string(kKey) + "&a=%00"), 400, "a NUL character"},
      {"NUL in a query name", Get(std::string(kKey) + "&a%00=1"), 400, "a NUL character"},
      {"NUL in a JSON string", Post(kKey, "application/json", R"({"a":["\u0000"]})"), 400,
       "a NUL character"},
      {"no api", Get("version=1&method=m"), 400, "no api"},
      {"api not a name", Get("api=5&version=1&method=m"), 400, "api is not a name"},
      {"api empty", Get("api=&version=1&method=m"), 400, "api is not a name"},
      {"no method", Get("api=A&version=1"), 400, "no method"},
      {"no version", Get("api=A&method=m"), 400, "no version"},
      {"version with a leading zero", Get("api=A&version=01&method=m"), 400, "version is not"},
      {"version 1.0", Get("api=A&version=1.0&method=m"), 400, "version is not"},
      {"version -1", Get("api=A&version=-1&method=m"), 400, "version is not"},
      {"version in JSON as a fraction",
       Post("", "application/json", R"({"api":"A","version":1.5,"method":"m"})"), 400,
       "version is not"},
  };
  for (const Case& c : cases) {
    ParsedRequest request;
    request.key.api = "kept";
    HttpError error;
    EXPECT_FALSE(ParseCgiRequest(c.input, &request, &error)) << c.name;
    EXPECT_EQ(error.status, c.status) << c.name << ": " << error.reason;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
    // Checked for every row, though only one carries the password pw. The parameter name mysql_pwd
    // contains the same two letters, so a reason that spelled out the name would fail here as
    // well.
    EXPECT_EQ(error.reason.find("pw"), std::string::npos) << c.name << ": " << error.reason;
    EXPECT_EQ(request.key.api, "kept") << c.name << ": a refused request leaves the output alone";
  }
}

}  // namespace
}  // namespace kova::host
