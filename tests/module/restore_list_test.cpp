// The restore-side application list: the tree of the listed applications installed here.
#include <string>
#include <vector>

#include "module/handlers.h"
#include "tests/module/list_fixture.h"

namespace {

using appbackup_test::App;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;
using appbackup_test::ResultOf;
using kova::appliance::Calls;
using kova::appliance::Current;
using Lines = std::vector<std::string>;

// Runs the restore list handler on requests written as JSON text and compares the whole answer
// with an expected tree. SetUp installs a fixed set of applications, List passes the request
// through the fixture's Call, and ExpectSuccess checks the answer, while log_ holds the lines of
// the latest call only. The tests cover the tree itself, the requests that give an empty array,
// and list elements that are skipped or taken over as they are.
class RestoreListTest : public appbackup_test::ListHandlerTest {
 protected:
  void SetUp() override {
    // The base must run first: it resets the appliance state, and applications set before that
    // would be lost.
    ListHandlerTest::SetUp();
    // "photo" and "Photo" differ only in case, so a lookup that ignored case would show up in the
    // tree. "gone" is known but not installed, unlike "unknown" in the tree test, which is not
    // here at all.
    Current().apps = {App("photo"), App("surveillance"), App("mysql"), App("notes"),
                      App("Photo"), App("photo_blog"),   App("gone", {}, false)};
  }

  // The list answer for `params`, given as JSON text.
  KOVA::APIResponse List(const char* params) {
    return Call(AppRestoreList_v1, JsonLiteral(params));
  }
};

// Only depend.shares comes from the request; the rest is fixed for this name. The children that
// can be ticked depend on the node "photo", while the closing note has an empty id and no
// "checked".
constexpr char kPhotoNode[] = R"(
  {"id": "photo",
   "depend": {"shares": ["photo", "web"], "parent": false, "children": false},
   "text": "backup:vistrel", "qtip": "backup:vistrel", "checked": false, "is_app": true,
   "children": [
     {"id": "photo_blog", "text": "backup:blog", "qtip": "backup:blog", "leaf": true,
      "checked": false, "depend": {"nodes": ["photo"], "parent": false, "children": false},
      "is_app": true},
     {"id": "photo_overwrite", "text": "confbackup:bkp_overwrite",
      "qtip": "confbackup:bkp_overwrite", "leaf": true, "checked": false,
      "depend": {"nodes": ["photo"], "parent": false, "children": false}, "is_app": true},
     {"id": "", "text": "backup:restore_photo_note", "qtip": "backup:restore_photo_note",
      "type": "warn", "leaf": true, "depend": {"parent": false, "children": false},
      "is_app": true}]})";

// The request's shares appear three times: in depend.shares, and as the parameters of the note's
// text and of its tooltip.
constexpr char kSurveillanceNode[] = R"(
  {"id": "surveillance",
   "depend": {"shares": ["surv"], "parent": false, "children": false},
   "text": "backup:gardeon", "qtip": "backup:gardeon", "checked": false, "is_app": true,
   "children": [
     {"id": "", "text": "backup:restore_surveillance_note", "text_param": ["surv"],
      "qtip": "backup:restore_surveillance_note", "qtip_param": ["surv"], "type": "warn",
      "leaf": true, "depend": {"parent": false, "children": false}, "is_app": true}]})";

// The password child has an input field in place of "checked", and its depend names no nodes,
// unlike the overwrite child's.
constexpr char kMysqlNode[] = R"(
  {"id": "mysql",
   "depend": {"shares": ["db"], "parent": false, "children": false},
   "text": "backup:maria_db", "qtip": "backup:maria_db", "checked": false, "is_app": true,
   "children": [
     {"id": "mysql_pwd", "text": "common:password", "qtip": "common:password",
      "input": {"xtype": "textfield", "inputType": "password"}, "leaf": true,
      "depend": {"parent": false, "children": false}, "is_app": true},
     {"id": "mysql_overwrite", "text": "confbackup:bkp_overwrite",
      "qtip": "confbackup:bkp_overwrite", "leaf": true, "checked": false,
      "depend": {"nodes": ["mysql"], "parent": false, "children": false}, "is_app": true}]})";

TEST_F(RestoreListTest, BuildsTheTreeOfListedInstalledApplicationsInListOrder) {
  // Mixes kept and dropped elements: one has no name, "gone" comes twice and "unknown" once, and
  // "notes" is repeated to show that duplicates are not merged.
  const std::string params = R"({"node": "app_root", "app_list": [
      {"name": "photo", "depend_shares": ["photo", "web"]},
      {"depend_shares": ["x"]},
      {"name": "notes", "depend_shares": ["web"]},
      {"name": "gone", "depend_shares": ["web"]},
      {"name": "surveillance", "depend_shares": ["surv"]},
      {"name": "unknown"},
      {"name": "mysql", "depend_shares": ["db"]},
      {"name": "Photo", "depend_shares": []},
      {"name": "photo_blog"},
      {"name": "notes", "depend_shares": ["web"]},
      {"name": "gone"}]})";
  // Of the eleven elements seven remain, in request order. "Photo" gets a plain node, not the
  // special one of "photo"; an empty share list stays [], and a missing one becomes null.
  const std::string expected = std::string("[") + kPhotoNode + R"(,
      {"id": "notes", "depend": {"shares": ["web"]}},)" + kSurveillanceNode + "," + kMysqlNode +
                               R"(,
      {"id": "Photo", "depend": {"shares": []}},
      {"id": "photo_blog", "depend": {"shares": null}},
      {"id": "notes", "depend": {"shares": ["web"]}}])";
  auto response = List(params.c_str());
  ExpectSuccess(response, JsonLiteral(expected));
  EXPECT_EQ(log_, Lines());
  // Eleven elements less the nameless one make ten. Repeated names are asked about again, and the
  // photo_blog child inside the photo node adds no call of its own.
  EXPECT_EQ(Calls().app_exist_calls, 10) << "asked once for every element with a string name";
}

TEST_F(RestoreListTest, SurveillanceWithoutSharesCarriesNullParams) {
  auto response = List(R"({"node":"app_root","app_list":[{"name":"surveillance"}]})");
  const Json::Value result = ResultOf(response);
  ASSERT_EQ(result.size(), 1u) << JsonText(result);
  const Json::Value& node = result[0];
  // Reading a missing key of a const Json::Value also gives null, so isMember is what tells a key
  // that is present with null from one left out.
  EXPECT_TRUE(node["depend"].isMember("shares"));
  EXPECT_TRUE(node["depend"]["shares"].isNull());
  const Json::Value& note = node["children"][0];
  EXPECT_TRUE(note.isMember("text_param") && note["text_param"].isNull()) << JsonText(note);
  EXPECT_TRUE(note.isMember("qtip_param") && note["qtip_param"].isNull()) << JsonText(note);
}

// "App_root" shows that the comparison is case-sensitive, and the last request has no node at all.
// The app_list of 5 would be logged as a wrong type if it were looked at.
TEST_F(RestoreListTest, AnyNodeButAppRootGetsAnEmptyArray) {
  for (const char* params : {R"({"node":"","app_list":[{"name":"photo"}]})",
                             R"({"node":"photo","app_list":[{"name":"photo"}]})",
                             R"({"node":"App_root","app_list":5})", R"({"app_list":[]})"}) {
    SCOPED_TRACE(params);
    ExpectSuccess(List(params), JsonLiteral("[]"));
    EXPECT_EQ(log_, Lines()) << "app_list is not looked at";
  }
  // The state is reset only in SetUp, so this count covers all four requests of the loop.
  EXPECT_EQ(Calls().app_exist_calls, 0);
}

TEST_F(RestoreListTest, EmptyListGivesAnEmptyArray) {
  ExpectSuccess(List(R"({"node":"app_root","app_list":[]})"), JsonLiteral("[]"));
  EXPECT_EQ(log_, Lines());
}

// The number in brackets is the value's jsoncpp type. A missing key reads as null, 0, just like an
// explicit one; 18446744073709551615 is 2^64-1, too large for a signed integer, and so 2. Type 6,
// the array, is the one accepted and has no case here.
TEST_F(RestoreListTest, ListThatIsNotAnArrayIsLoggedWithItsType) {
  const struct {
    const char* params;
    const char* line;
  } cases[] = {
      {R"({"node":"app_root"})", "app_list:313 type of jAppList:[0]"},
      {R"({"node":"app_root","app_list":null})", "app_list:313 type of jAppList:[0]"},
      {R"({"node":"app_root","app_list":-1})", "app_list:313 type of jAppList:[1]"},
      {R"({"node":"app_root","app_list":18446744073709551615})",
       "app_list:313 type of jAppList:[2]"},
      {R"({"node":"app_root","app_list":2.5})", "app_list:313 type of jAppList:[3]"},
      {R"({"node":"app_root","app_list":"photo"})", "app_list:313 type of jAppList:[4]"},
      {R"({"node":"app_root","app_list":true})", "app_list:313 type of jAppList:[5]"},
      {R"({"node":"app_root","app_list":{"name":"photo"}})", "app_list:313 type of jAppList:[7]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    ExpectSuccess(List(c.params), JsonLiteral("[]"));
    // Exactly one line is expected, so a second message would fail as well.
    EXPECT_EQ(log_, Lines({c.line}));
  }
}

TEST_F(RestoreListTest, ElementsThatAreNotObjectsAreSkippedNotRead) {
  // Only a request that bypassed its check can carry these.
  auto response = List(R"({"node":"app_root","app_list":
      [5, "photo", ["photo"], null, true, {"name":"notes","depend_shares":["web"]}]})");
  // The five elements before the object leave neither a node nor a null in their place.
  ExpectSuccess(response, JsonLiteral(R"([{"id":"notes","depend":{"shares":["web"]}}])"));
  // Whatever an element holds as its shares is taken over unchecked.
  response = List(R"({"node":"app_root","app_list":[{"name":"notes","depend_shares":7}]})");
  ExpectSuccess(response, JsonLiteral(R"([{"id":"notes","depend":{"shares":7}}])"));
}

TEST_F(RestoreListTest, NameWithANulMatchesNothing) {
  // Cut at the NUL it would be "notes", installed here, under an id that is not "notes".
  auto response = List(R"({"node":"app_root","app_list":
      [{"name":"notes\u0000x","depend_shares":["web"]}, {"name":"\u0000"},
       {"name":"notes","depend_shares":["web"]}]})");
  // Only the third element, the plain "notes", gives a node.
  ExpectSuccess(response, JsonLiteral(R"([{"id":"notes","depend":{"shares":["web"]}}])"));
}

}  // namespace
