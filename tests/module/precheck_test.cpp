// The MariaDB and surveillance pre-checks: their codes, and what they asked on the way.
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "appliance/state/appliance_state.h"
#include "module/handlers.h"
#include "tests/module/appliance_child.h"
#include "tests/module/handler_call.h"
#include "tests/module/json_literal.h"
#include "tests/module/response_answer.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup_test::ChildRun;
using appbackup_test::ErrorDetailOf;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;
using appbackup_test::ResultOf;
using appbackup_test::RunInApplianceRoot;
using kova::appliance::Calls;
using kova::appliance::Current;
using kova::testing::TempDir;

// crypt(3) hashes of "open sesame" and of the empty password.
constexpr char kOpenSesame[] =
    "$6$kovatest$ru1zGE1LlkkVQwEd2aEjJip4XBTjNw88FA/"
    "pdfYmVEfkRBYtJD13N7eHx0rhdcrI1pnm6qp9UolvsbqFuSZzF/";
constexpr char kEmptyPassword[] =
    "$6$kovatest$5dmyJDUsypz85YcUslHzLpQpSDcRKtOyZXK72YXw/"
    "aSqyZWCJVs79cDd/rsWeJ6eo340rFLGX3RJDdiIGnY7h1";

// The answer, and what the stand-ins were asked, as one JSON object.
Json::Value Summary(const KOVA::APIResponse& response) {
  // Built inside the child, because the counters that the handler raises are those of the child's
  // own memory. Packing them with the answer lets one text carry everything back to the test.
  Json::Value summary(Json::objectValue);
  summary["answers"] = response.AnswerCount();
  // Success becomes 0 so that one number covers both outcomes. A response without an answer is
  // told apart by "answers", which would then not be 1.
  summary["code"] = response.GetOutcome() == KOVA::APIResponse::Outcome::kSuccess
                        ? 0
                        : response.ErrorCode();
  // True when neither a result nor an error detail is set; either one alone makes it false.
  summary["nulls"] = ResultOf(response).isNull() && ErrorDetailOf(response).isNull();
  summary["volume_checks"] = Calls().volume_checks;
  summary["password_sets"] = Calls().password_sets;
  summary["version_checks"] = Calls().version_checks;
  summary["file_tests"] = Calls().file_tests;
  return summary;
}

// One answer, with `code` (0: success) and null result and detail, after these calls.
Json::Value Expected(int code, int volume_checks, int password_sets, int version_checks,
                     int file_tests) {
  // The keys have to match those of Summary exactly, because the two objects are compared whole. A
  // counter added to one and not to the other would fail every case.
  Json::Value expected(Json::objectValue);
  expected["answers"] = 1;
  expected["code"] = code;
  expected["nulls"] = true;
  expected["volume_checks"] = volume_checks;
  expected["password_sets"] = password_sets;
  expected["version_checks"] = version_checks;
  expected["file_tests"] = file_tests;
  return expected;
}

// Runs `handler` with `params` in a child that sees `root` at the fixed paths.
Json::Value RunCheck(const TempDir& root, APIHandler handler, const char* params) {
  // The handler call, the summary and its conversion to text all run in the child, where the fixed
  // paths lead into `root`. The state that the caller set in Current() beforehand is what the
  // handler finds there.
  ChildRun run = RunInApplianceRoot(root.path(), [&] {
    return JsonText(Summary(appbackup_test::CallHandler(handler, JsonLiteral(params))));
  });
  // Checked before the text is parsed, so a child that broke off is reported with its own error
  // and not just as bad JSON.
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.exit_status, appbackup_test::kBodyReturned);
  return JsonLiteral(run.returned);
}

// The counters prove the order. Without the marker the answer is 4484 with 0 volume checks and 0
// password sets; a failing volume gives 4485 with 1 and 0; a wrong password gives 4482 with 1 and
// 1.
TEST(MysqlCheck, ChecksMarkerThenVolumeThenPassword) {
  TempDir with_marker;
  // The file is empty, so its presence alone has to be enough for the handler.
  with_marker.Write("var/packages/MariaDB/enabled", "");
  TempDir without_marker;
  const struct {
    const char* name;
    bool marker;
    // What the volume check returns: negative fails, while zero and positive values pass.
    int volume_check;
    const char* hash;
    const char* params;
    int code;
    int volume_checks;
    // Tells the two kinds of 4482 apart: 1 means the password was tried and did not match, 0 means
    // it was refused before being handed over, as with the NUL and the array.
    int password_sets;
  } cases[] = {
      {"not enabled", false, 0, kOpenSesame, R"({"mysql_pwd":"open sesame"})", 4484, 0, 0},
      {"not enabled, no password", false, 0, kEmptyPassword, "{}", 4484, 0, 0},
      {"volume fails", true, -1, kOpenSesame, R"({"mysql_pwd":"open sesame"})", 4485, 1, 0},
      {"volume zero passes", true, 0, kOpenSesame, R"({"mysql_pwd":"open sesame"})", 0, 1, 1},
      {"volume positive passes", true, 3, kOpenSesame, R"({"mysql_pwd":"open sesame"})", 0, 1,
       1},
      {"wrong password", true, 0, kOpenSesame, R"({"mysql_pwd":"open sesame!"})", 4482, 1, 1},
      {"no password is the empty one", true, 0, kEmptyPassword, "{}", 0, 1, 1},
      // Reached without its check: cut at the NUL it would be the right password.
      {"password with a NUL is not handed over", true, 0, kOpenSesame,
       R"({"mysql_pwd":"open sesame\u0000anything"})", 4482, 1, 0},
      {"password not a string is none", true, 0, kEmptyPassword, R"({"mysql_pwd":["x"]})",
       4482, 1, 0},
      // Also without its check: null's string content is the empty password.
      {"null password is the empty one", true, 0, kEmptyPassword, R"({"mysql_pwd":null})", 0, 1,
       1},
      {"null password, another is set", true, 0, kOpenSesame, R"({"mysql_pwd":null})", 4482, 1,
       1},
      {"no password, another is set", true, 0, kOpenSesame, "{}", 4482, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kova::appliance::Reset();
    Current().mysql_volume_check = c.volume_check;
    Current().mysql_password_hash = c.hash;
    // The marker is looked for once in each case, hence 1 file test, and the surveillance version
    // is not asked for.
    const Json::Value expected = Expected(c.code, c.volume_checks, c.password_sets, 0, 1);
    Json::Value summary =
        RunCheck(c.marker ? with_marker : without_marker, AppBkpMysqlCheck_v1, c.params);
    EXPECT_EQ(summary, expected) << JsonText(summary);
  }
}

// Here 0 is the failing value and any other passes, negative ones included, unlike the volume
// check above where 0 passes. The marker also works the other way round: on restore an enabled
// package is the error, 4483, and on backup it is not looked at.
TEST(SurveillanceCheck, VersionCheckOnBothSidesAndTheMarkerOnRestore) {
  TempDir with_marker;
  with_marker.Write("var/packages/Gardeon/enabled", "");
  TempDir without_marker;
  const struct {
    const char* name;
    APIHandler handler;
    int version_check;
    bool marker;
    int code;
    // On restore, 0 shows that a failed version check ends the call before the marker is tested.
    int file_tests;
  } cases[] = {
      {"backup: check fails", AppBackupSurveillanceCheck_v1, 0, false, 4480, 0},
      {"backup: enabled package is fine", AppBackupSurveillanceCheck_v1, 1, true, 0, 0},
      {"backup: negative passes", AppBackupSurveillanceCheck_v1, -1, false, 0, 0},
      {"restore: check fails, marker not looked at", AppRestoreSurveillanceCheck_v1, 0, true,
       4480, 0},
      {"restore: package enabled", AppRestoreSurveillanceCheck_v1, 1, true, 4483, 1},
      {"restore: negative passes", AppRestoreSurveillanceCheck_v1, -5, false, 0, 1},
  };
  for (const auto& c : cases) {
    // Each of the six cases runs twice, 12 runs in all. The second set of parameters has wrong
    // types on purpose: the handlers must give the same answer and make the same calls as with
    // none.
    for (const char* params : {"{}", R"({"node":"app_root","mysql_pwd":1,"app_list":[2]})"}) {
      SCOPED_TRACE(std::string(c.name) + ", params " + params);
      kova::appliance::Reset();
      Current().surveillance_version_check = c.version_check;
      const Json::Value expected = Expected(c.code, 0, 0, 1, c.file_tests);
      Json::Value summary = RunCheck(c.marker ? with_marker : without_marker, c.handler, params);
      EXPECT_EQ(summary, expected) << JsonText(summary);
    }
  }
}

}  // namespace
