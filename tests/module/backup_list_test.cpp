// The backup-side application list: the tree, what is left out, the log lines, the errors.
#include <string>
#include <vector>

#include "module/handlers.h"
#include "tests/module/list_fixture.h"

namespace {

using appbackup_test::App;
using appbackup_test::ErrorDetailOf;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;
using appbackup_test::ResultOf;
using kova::appliance::Calls;
using kova::appliance::Current;
using Lines = std::vector<std::string>;

// Every call made through List or Call replaces log_ with that call's lines, so a test has to
// check log_ before it calls the handler again. The inherited SetUp starts from a reset state, and
// TearDown compares the live string lists with the count taken then.
class BackupListTest : public appbackup_test::ListHandlerTest {
 protected:
  // Calls the handler directly, without AppBkpListParamCheck_v1 in front of it, so a test can pass
  // node values of its own choice. The default "app_root" is the value that makes the handler list
  // applications.
  KOVA::APIResponse List(const char* node = "app_root") {
    Json::Value params(Json::objectValue);
    params["node"] = node;
    return Call(AppBkpList_v1, params);
  }

  // Asks for exactly one answer that carries the bare code: neither an error detail nor the part
  // of the tree built so far may come with it. The checks are EXPECTs, so a failure here does not
  // stop a caller's loop over its cases.
  void ExpectError4401(const KOVA::APIResponse& response) {
    EXPECT_EQ(response.AnswerCount(), 1);
    EXPECT_EQ(response.GetOutcome(), KOVA::APIResponse::Outcome::kError);
    EXPECT_EQ(response.ErrorCode(), 4401);
    EXPECT_TRUE(ErrorDetailOf(response).isNull());
    EXPECT_TRUE(ResultOf(response).isNull()) << "no partial result";
  }
};

// The entries follow the order of SetWholeTreeState, with "gone" missing. Photo, surveillance and
// mysql get texts and child nodes, while the others get just an id and their shares. "Photo" and
// "mysql2" are plain entries because ids match in full and by case: neither another capital nor a
// matching beginning is enough. The surveillance note repeats that application's shares in
// text_param and qtip_param, here "surv" and "rec".
constexpr char kWholeTree[] = R"([
  {"id": "photo",
   "depend": {"shares": ["photo", "web"], "parent": false, "children": false},
   "text": "backup:vistrel", "qtip": "backup:photo_backup_desc", "checked": false,
   "is_app": true,
   "children": [
     {"id": "photo_blog", "text": "backup:blog", "qtip": "backup:blog_str_man_blog_backup_desc",
      "leaf": true, "checked": false,
      "depend": {"nodes": ["photo"], "parent": false, "children": false}, "is_app": true},
     {"id": "", "text": "backup:enable_photo_first_desc",
      "qtip": "backup:enable_photo_first_desc", "type": "warn", "leaf": true,
      "depend": {"parent": false, "children": false}, "is_app": true}]},
  {"id": "notes", "depend": {"shares": []}},
  {"id": "surveillance",
   "depend": {"shares": ["surv", "rec"], "parent": false, "children": false},
   "text": "backup:gardeon", "qtip": "backup:surveillance_event_backup_desc", "checked": false,
   "is_app": true,
   "children": [
     {"id": "", "text": "backup:backup_surveillance_note", "text_param": ["surv", "rec"],
      "qtip": "backup:backup_surveillance_note", "qtip_param": ["surv", "rec"],
      "type": "warn", "leaf": true, "depend": {"parent": false, "children": false},
      "is_app": true}]},
  {"id": "mysql",
   "depend": {"shares": ["db"], "parent": false, "children": false},
   "text": "backup:maria_db", "qtip": "backup:mysql_backup_desc", "checked": false,
   "is_app": true,
   "children": [
     {"id": "mysql_pwd", "text": "common:password", "qtip": "common:password",
      "input": {"xtype": "textfield", "inputType": "password"}, "leaf": true,
      "depend": {"parent": false, "children": false}, "is_app": true}]},
  {"id": "Photo", "depend": {"shares": ["photo"]}},
  {"id": "mysql2", "depend": {"shares": ["db"]}}
])";

// The applications of kWholeTree, with one not installed among them.
void SetWholeTreeState() {
  // Changes the current state in place, so a caller that wants clean counters and no faults resets
  // first. Each share named by an application is also registered as existing. "gone" depends on
  // "photo", which exists, so its absence from the tree can come from the installed flag alone.
  auto& state = Current();
  state.apps = {
      App("photo", {"photo", "web"}),
      App("notes"),  // after photo: its share list must start empty again
      App("gone", {"photo"}, /*installed=*/false),
      App("surveillance", {"surv", "rec"}),
      App("mysql", {"db"}),
      App("Photo", {"photo"}),
      App("mysql2", {"db"}),
  };
  state.shares = {"photo", "web", "surv", "rec", "db"};
}

TEST_F(BackupListTest, BuildsTheWholeTreeInServiceOrder) {
  // The tree has to be the same whether a fill keeps the caller's list or puts a new one in its
  // place. A handler that went on reading its old pointer after a fill would show up in the second
  // pass.
  for (bool replace_on_fill : {false, true}) {
    SCOPED_TRACE(replace_on_fill ? "every fill replaces the list" : "lists keep their place");
    // The reset comes before the state and the fault are set, as it would otherwise wipe them. It
    // also gives the second pass its own fresh start.
    kova::appliance::Reset();
    SetWholeTreeState();
    Current().faults.replace_on_fill = replace_on_fill;
    auto response = List();
    ExpectSuccess(response, JsonLiteral(kWholeTree));
    EXPECT_EQ(log_, Lines()) << "a left-out uninstalled application is not logged";
  }
}

// With no shares the three arrays must still be there and be empty. A missing member would read as
// null in jsoncpp, and null does not equal [], so these comparisons also catch a field that was
// left out.
TEST_F(BackupListTest, SurveillanceWithoutSharesHasEmptyParams) {
  Current().apps = {App("surveillance")};
  auto response = List();
  const Json::Value result = ResultOf(response);
  // Stops here if the size is wrong, since the lines below read the first element and would report
  // misleading differences.
  ASSERT_EQ(result.size(), 1u) << JsonText(result);
  const Json::Value& node = result[0];
  EXPECT_EQ(node["depend"]["shares"], JsonLiteral("[]"));
  EXPECT_EQ(node["children"][0]["text_param"], JsonLiteral("[]"));
  EXPECT_EQ(node["children"][0]["qtip_param"], JsonLiteral("[]"));
}

TEST_F(BackupListTest, AnyNodeButAppRootGetsAnEmptyArrayWithoutAskingTheService) {
  SetWholeTreeState();
  // Near misses of the one accepted value: empty, an application's id, another case and a trailing
  // space. The applications are in place, so an empty answer comes from the node and not from an
  // empty service.
  for (const char* node : {"", "photo", "APP_ROOT", "app_root "}) {
    SCOPED_TRACE(std::string("node=") + node);
    kova::appliance::Reset(Current());  // keeps the state, clears the counters
    ExpectSuccess(List(node), JsonLiteral("[]"));
    EXPECT_EQ(Calls().list_allocs, 0);
    EXPECT_EQ(Calls().app_list_calls, 0);
  }
  // Without "node" at all (reached without its check) it is the empty string.
  ExpectSuccess(Call(AppBkpList_v1, JsonLiteral("{}")), JsonLiteral("[]"));
  // The counters were last cleared for "app_root ", so a zero here covers both that call and the
  // one without a node.
  EXPECT_EQ(Calls().list_allocs, 0);
}

TEST_F(BackupListTest, NoApplicationsGiveAnEmptyArray) {
  ExpectSuccess(List(), JsonLiteral("[]"));
  // The result looks the same as for a foreign node; the single call to the service is what tells
  // the two apart.
  EXPECT_EQ(Calls().app_list_calls, 1);
  EXPECT_EQ(log_, Lines());
}

// The missing share is the middle one, so the test sees both that the share before it passed and
// that the one after it was not reached. "after" shows that the loop goes on with the next
// application.
TEST_F(BackupListTest, MissingShareLeavesTheApplicationOutAndStopsItsTests) {
  Current().apps = {App("files", {"a", "b", "c"}), App("after", {"a"})};
  Current().shares = {"a", "c"};
  auto response = List();
  ExpectSuccess(response, JsonLiteral(R"([{"id":"after","depend":{"shares":["a"]}}])"));
  EXPECT_EQ(log_, Lines({"app_list:256 share=[b] for app=[files] does not exist"}));
  // "files" costs two tests, a and b, and "after" costs one for a, which makes 3. Testing c as
  // well would give 4.
  EXPECT_EQ(Calls().share_tests, 2 + 1) << "c of files is not tested";
}

// Both shares of "web" exist, so the fault on "www" is the one reason to leave it out. The single
// log line also shows that "logs" was not reported after it.
TEST_F(BackupListTest, FailedShareTestCountsAsMissing) {
  Current().apps = {App("web", {"www", "logs"}), App("notes")};
  Current().shares = {"www", "logs"};
  Current().faults.share_test = {"www"};
  auto response = List();
  ExpectSuccess(response, JsonLiteral(R"([{"id":"notes","depend":{"shares":[]}}])"));
  EXPECT_EQ(log_, Lines({"app_list:256 share=[www] for app=[web] does not exist"}));
}

// The failing application stands between two good ones, so the result shows that the entry before
// it is kept and the one after it is still built.
TEST_F(BackupListTest, FailedShareListLeavesOnlyThatApplicationOut) {
  Current().apps = {App("notes"), App("web", {"www"}), App("mysql", {"db"})};
  Current().shares = {"www", "db"};
  Current().faults.app_share_get = {"web"};
  auto response = List();
  const Json::Value result = ResultOf(response);
  ASSERT_EQ(result.size(), 2u) << JsonText(result);
  EXPECT_EQ(result[0]["id"], "notes");
  EXPECT_EQ(result[1]["id"], "mysql");
  EXPECT_EQ(log_, Lines({"app_list:249 KOVABackupAppShareGet() failed, app=[web]"}));
}

TEST_F(BackupListTest, FailuresBeforeTheLoopAnswer4401) {
  const struct {
    const char* name;
    // Counts allocations from 1 within a call: the first is the application list and the second
    // the share list. 0 makes none fail.
    int alloc_fail_at;
    bool app_list_fails;
    const char* line;
  } cases[] = {
      {"application list allocation", 1, false,
       "app_list:229 KLIBCSzListAlloc() failed, kovaerr=[0x0B00 cszlist.c:88]"},
      {"share list allocation", 2, false,
       "app_list:233 KLIBCSzListAlloc() failed, kovaerr=[0x0B00 cszlist.c:88]"},
      {"application list call", 0, true, "app_list:237 KOVABackupAppList() failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kova::appliance::Reset();
    SetWholeTreeState();
    Current().faults.alloc_fail_at = c.alloc_fail_at;
    Current().faults.app_list = c.app_list_fails;
    // Taken in each pass because the check in TearDown runs once at the end and could not say
    // which case leaked.
    const int lists_before = kova::klib::LiveLists();
    ExpectError4401(List());
    EXPECT_EQ(log_, Lines({c.line}));
    EXPECT_EQ(kova::klib::LiveLists(), lists_before) << "the list already taken is freed";
    // Zero calls prove that the handler gave up before it asked for the shares of the first
    // application.
    EXPECT_EQ(Calls().share_get_calls, 0);
  }
}

// A fill that answers success but leaves the list pointer null has failed: the application
// list's as when the call fails, one application's shares leaving only that application out.
TEST_F(BackupListTest, FillThatLeavesNoListIsThatCallsFailure) {
  const struct {
    const char* name;
    bool app_list_null;
    // The applications whose share fill reports success but hands back null. The names are those
    // of the state set in the loop below.
    kova::appliance::Names app_share_get_null;
    // In the last case allocations 1 and 2 are the lists taken at the start. The fill for "web"
    // leaves null, so "wiki" needs allocation 3, which fails and leaves "wiki" out. "files" still
    // gets its entry with "db", so the handler tries again for the next application instead of
    // giving up.
    int alloc_fail_at;
    const char* result;  // null: error 4401
    Lines lines;
  } cases[] = {
      {"application list", true, {}, 0, nullptr, {"app_list:237 KOVABackupAppList() failed"}},
      {"one application's shares", false, {"web"}, 0,
       R"([{"id":"notes","depend":{"shares":[]}},{"id":"wiki","depend":{"shares":["www"]}},
           {"id":"files","depend":{"shares":["db"]}}])",
       {"app_list:249 KOVABackupAppShareGet() failed, app=[web]"}},
      {"two applications' shares, one after the other", false, {"web", "wiki"}, 0,
       R"([{"id":"notes","depend":{"shares":[]}},{"id":"files","depend":{"shares":["db"]}}])",
       {"app_list:249 KOVABackupAppShareGet() failed, app=[web]",
        "app_list:249 KOVABackupAppShareGet() failed, app=[wiki]"}},
      // The third allocation is the share list that replaces the one the fill took away.
      {"one application's shares, and no new share list for the next", false, {"web"}, 3,
       R"([{"id":"notes","depend":{"shares":[]}},{"id":"files","depend":{"shares":["db"]}}])",
       {"app_list:249 KOVABackupAppShareGet() failed, app=[web]",
        "app_list:233 KLIBCSzListAlloc() failed, kovaerr=[0x0B00 cszlist.c:88]"}},
  };
  // Both "web" and "wiki" depend on "www", which exists, so when either is missing from a result
  // the cause is the fault of that case and not the share.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kova::appliance::Reset();
    Current().apps = {App("notes"), App("web", {"www"}), App("wiki", {"www"}),
                      App("files", {"db"})};
    Current().shares = {"www", "db"};
    Current().faults.app_list_null = c.app_list_null;
    Current().faults.app_share_get_null = c.app_share_get_null;
    Current().faults.alloc_fail_at = c.alloc_fail_at;
    const int lists_before = kova::klib::LiveLists();
    auto response = List();
    if (c.result == nullptr) {
      ExpectError4401(response);
      // A null application list has to be noticed before the loop, so no shares are asked for.
      EXPECT_EQ(Calls().share_get_calls, 0);
    } else {
      ExpectSuccess(response, JsonLiteral(c.result));
    }
    EXPECT_EQ(log_, c.lines);
    EXPECT_EQ(kova::klib::LiveLists(), lists_before) << "every list is freed";
  }
}

TEST_F(BackupListTest, FollowsListsThatTheFillsReplace) {
  // More items than a list of 1024 holds: both fills must move to a larger list.
  std::vector<kova::appliance::App> apps;
  std::vector<std::string> big_shares;
  // One index names both an application and a share, so a result that is out of order or cut short
  // shows at the position where it went wrong.
  for (int i = 0; i < 1100; ++i) {
    std::string n = std::to_string(i);
    apps.push_back(App("app" + n));
    big_shares.push_back("share" + n);
  }
  // "big" comes last, at index 1100, so its shares are read after the application list has already
  // been replaced.
  apps.push_back(App("big", big_shares));
  Current().apps = apps;
  // Each of these shares has to exist, or "big" would be left out of the tree and the size below
  // would be 1100.
  Current().shares.insert(big_shares.begin(), big_shares.end());

  auto response = List();
  const Json::Value result = ResultOf(response);
  // 1100 small applications and "big". The lines below index up to 1100, so the test stops here on
  // a shorter result.
  ASSERT_EQ(result.size(), 1101u);
  EXPECT_EQ(result[0], JsonLiteral(R"({"id":"app0","depend":{"shares":[]}})"));
  EXPECT_EQ(result[1099]["id"], "app1099");
  const Json::Value& shares = result[1100]["depend"]["shares"];
  ASSERT_EQ(shares.size(), 1100u);
  // Asserts instead of expecting, so a shifted list gives one failure and not up to 1100 of them.
  for (Json::ArrayIndex i = 0; i < shares.size(); ++i)
    ASSERT_EQ(shares[i], big_shares[i]) << "share " << i;
  EXPECT_EQ(log_, Lines());
}

}  // namespace
