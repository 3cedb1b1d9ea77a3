// The host's typed readers: present means the member exists, whatever its value; acceptable
// means the reader's JSON type; invalid means required-and-absent or present-and-unacceptable.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/api_parameter.h"
#include "platform/api_request.h"

namespace {

using KOVA::APIParameter;
using KOVA::APIParameterFactory;
using KOVA::APIParameterFactoryBasicImpl;
using KOVA::APIRequest;

// A parse error is recorded with the text and the parser's message, but the test runs on with
// whatever value came out. The builder's default settings accept any JSON value at the root, so
// "null" or "7" parses as well as an object.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text << ": " << errors;
  return value;
}

// One row drives both kinds of reader over the same member and necessity, so a value that suits
// one is also shown being refused by the other.
struct ReaderCase {
  const char* name;
  const char* member;  // JSON text of member "p"; null: no such member
  bool required;
  bool string_set, string_invalid;
  // Compared even when the parameter is invalid: a refused value must read as "", so the number 5
  // gives "" and not "5".
  const char* string_value;
  bool array_set, array_invalid;
  const char* array_value;  // JSON text of Get()
};

// Necessity changes the outcome only when the member is absent. A present value of the wrong type
// is invalid even if optional: in "null optional" the member exists, so it is set, yet null is
// neither a string nor an array, so both readers call it invalid. The "object" row nests a second
// "p" inside the value, which must not be taken for the parameter.
const ReaderCase kReaderCases[] = {
    // name                 member         req    str: set  inv    value  arr: set  inv    value
    {"absent required",     nullptr,       true,  false, true,  "",    false, true,  "null"},
    {"absent optional",     nullptr,       false, false, false, "",    false, false, "null"},
    {"null required",       "null",        true,  true,  true,  "",    true,  true,  "null"},
    {"null optional",       "null",        false, true,  true,  "",    true,  true,  "null"},
    {"empty string",        "\"\"",        true,  true,  false, "",    true,  true,  "null"},
    {"string optional",     "\"abc\"",     false, true,  false, "abc", true,  true,  "null"},
    {"number required",     "5",           true,  true,  true,  "",    true,  true,  "null"},
    {"number optional",     "5",           false, true,  true,  "",    true,  true,  "null"},
    {"bool",                "true",        true,  true,  true,  "",    true,  true,  "null"},
    {"empty array",         "[]",          true,  true,  true,  "",    true,  false, "[]"},
    {"mixed array",         "[\"a\",1]",   false, true,  true,  "",    true,  false, "[\"a\",1]"},
    {"object",              "{\"p\":\"x\"}", false, true, true, "",    true,  true,  "null"},
};

Json::Value ObjectFor(const ReaderCase& c) {
  Json::Value object(Json::objectValue);
  // An unrelated member keeps the object from being empty, so the absent rows test a failed lookup
  // among existing names.
  object["other"] = "x";
  // A null pointer leaves "p" out, while the text "null" adds it with a null value; the readers
  // must tell these two apart.
  if (c.member != nullptr) object["p"] = Parse(c.member);
  return object;
}

void ExpectString(const ReaderCase& c, const APIParameter<std::string>& got, const char* reader) {
  // Both helpers run twice for a row, so a failure has to name the reader as well as the row.
  SCOPED_TRACE(std::string(c.name) + ", " + reader);
  EXPECT_EQ(got.IsSet(), c.string_set);
  EXPECT_EQ(got.IsInvalid(), c.string_invalid);
  EXPECT_EQ(got.Get(), c.string_value);
}

void ExpectArray(const ReaderCase& c, const APIParameter<Json::Value>& got, const char* reader) {
  SCOPED_TRACE(std::string(c.name) + ", " + reader);
  EXPECT_EQ(got.IsSet(), c.array_set);
  EXPECT_EQ(got.IsInvalid(), c.array_invalid);
  // Json::Value equality compares the type too, so an accepted empty array does not pass for the
  // null of a refused value.
  EXPECT_EQ(got.Get(), Parse(c.array_value));
}

// Each row goes through four readers, two on the request and two static ones on the bare object,
// and the members of each pair must agree. The validators are null, which leaves presence and type
// as the only grounds for refusal.
TEST(ApiParameter, ReadersFollowThePresenceAndTypeRules) {
  for (const ReaderCase& c : kReaderCases) {
    const Json::Value object = ObjectFor(c);
    const APIRequest request(object);
    const auto request_necessity =
        c.required ? APIRequest::PARAM_REQUIRED : APIRequest::PARAM_OPTIONAL;
    // The request's necessity enum is nested in its class, while the factory functions take the
    // KOVA-level constants, so the same flag is translated twice.
    const auto member_necessity = c.required ? KOVA::PARAM_REQUIRED : KOVA::PARAM_OPTIONAL;
    ExpectString(c, request.GetAndCheckString("p", request_necessity, nullptr),
                 "GetAndCheckString");
    ExpectString(c,
                 APIParameterFactoryBasicImpl<std::string>::FromJson(object, "p", member_necessity,
                                                                     nullptr),
                 "FromJson");
    ExpectArray(c, request.GetAndCheckUnitArray("p", request_necessity, nullptr),
                "GetAndCheckUnitArray");
    ExpectArray(c, APIParameterFactory::ArrayFromJson(object, "p", member_necessity, nullptr),
                "ArrayFromJson");
  }
}

// Parameters, or an object to read from, that are not an object have no members at all.
TEST(ApiParameter, NonObjectHasNoMembers) {
  // Two of these contain the text "p", as an array element and as the whole string; neither counts
  // as a member of that name.
  for (const char* text : {"null", "[\"p\"]", "\"p\"", "7"}) {
    SCOPED_TRACE(text);
    const Json::Value value = Parse(text);
    const APIRequest request(value);
    // The request replaces a non-object with an empty object, even for null, which would not
    // compare equal to one.
    EXPECT_EQ(request.Params(), Json::Value(Json::objectValue));
    EXPECT_EQ(request.GetParam("p", "fallback"), Json::Value("fallback"));
    auto s = request.GetAndCheckString("p", APIRequest::PARAM_REQUIRED, nullptr);
    EXPECT_FALSE(s.IsSet());
    EXPECT_TRUE(s.IsInvalid());
    // This reader gets the raw value, not the request's replacement, so it has to handle a
    // non-object itself; jsoncpp's own lookup by name fails on an array, string or number.
    auto m = APIParameterFactoryBasicImpl<std::string>::FromJson(value, "p", KOVA::PARAM_REQUIRED,
                                                                 nullptr);
    EXPECT_FALSE(m.IsSet());
    EXPECT_TRUE(m.IsInvalid());
    // Optional here, so the missing member is neither set nor invalid, unlike the required reads
    // above.
    auto a = APIParameterFactory::ArrayFromJson(value, "p", KOVA::PARAM_OPTIONAL, nullptr);
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(a.IsInvalid());
  }
}

TEST(ApiParameter, GetParamGivesTheMemberEvenWhenNull) {
  const APIRequest request(Parse(R"({"node":"app_root","none":null,"n":5})"));
  const Json::Value fallback("fallback");
  EXPECT_EQ(request.GetParam("node", fallback), Json::Value("app_root"));
  // The fallback covers absence only. A caller that wants null treated as absent must test for it,
  // as AppBkpMysqlCheck_v1 does with its password.
  EXPECT_EQ(request.GetParam("none", fallback), Json::Value());
  EXPECT_EQ(request.GetParam("n", fallback), Json::Value(5));
  EXPECT_EQ(request.GetParam("Node", fallback), fallback);  // names are exact
  EXPECT_EQ(request.GetParam("missing", fallback), fallback);
}

TEST(ApiParameter, SetDefaultStandsOnlyForAnAbsentValue) {
  const APIRequest request(Parse(R"({"app_version":"1.2","empty":""})"));
  auto absent = request.GetAndCheckString("missing", APIRequest::PARAM_OPTIONAL, nullptr);
  EXPECT_EQ(absent.Get(), "");
  absent.SetDefault("dflt");
  EXPECT_EQ(absent.Get(), "dflt");
  // The default changes what Get returns but not IsSet, so a caller can still tell that the
  // request lacked the value.
  EXPECT_FALSE(absent.IsSet());
  // "empty" shows that the default depends on presence and not on content: a "" that was sent
  // stays "".
  for (const char* name : {"app_version", "empty"}) {
    auto present = request.GetAndCheckString(name, APIRequest::PARAM_OPTIONAL, nullptr);
    const std::string before = present.Get();
    present.SetDefault("dflt");
    EXPECT_EQ(present.Get(), before) << name;
  }
}

// A validator returns true to accept: "ab" has size 2 and passes, "abcd" has size 4 and is
// refused.
bool ShortString(const std::string& s) { return s.size() < 3; }
bool NonEmptyArray(const Json::Value& v) { return !v.empty(); }

// All reads are optional and of the right type, so only the validator can make them invalid. A
// refused value still counts as set.
TEST(ApiParameter, ValidatorRejectsAValueOfTheRightType) {
  const Json::Value object = Parse(R"({"short":"ab","long":"abcd","none":[],"some":[1]})");
  struct {
    const char* member;
    bool invalid;
  } strings[] = {{"short", false}, {"long", true}};
  for (const auto& c : strings) {
    auto p = APIParameterFactoryBasicImpl<std::string>::FromJson(object, c.member,
                                                                 KOVA::PARAM_OPTIONAL, ShortString);
    EXPECT_TRUE(p.IsSet()) << c.member;
    EXPECT_EQ(p.IsInvalid(), c.invalid) << c.member;
  }
  struct {
    const char* member;
    bool invalid;
  } arrays[] = {{"none", true}, {"some", false}};
  for (const auto& c : arrays) {
    // The request is a temporary that ends with this statement, so the parameter must remain
    // usable without it.
    auto p = APIRequest(object).GetAndCheckUnitArray(c.member, APIRequest::PARAM_OPTIONAL,
                                                     NonEmptyArray);
    EXPECT_TRUE(p.IsSet()) << c.member;
    EXPECT_EQ(p.IsInvalid(), c.invalid) << c.member;
  }
}

}  // namespace
