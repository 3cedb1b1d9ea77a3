// The seven parameter checks: which requests pass, and the exact error of those that do not.
#include <string>

#include <gtest/gtest.h>

#include "module/handlers.h"
#include "tests/module/handler_call.h"
#include "tests/module/json_literal.h"
#include "tests/module/response_answer.h"

namespace {

using namespace appbackup;
using appbackup_test::CallCheck;
using appbackup_test::ErrorDetailOf;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;

// One call of one check. Both params and detail are JSON text that JsonLiteral parses when the row
// runs, so a typing error in a row fails that row under its name.
struct CheckCase {
  const char* name;
  APICheckFunction check;
  // The request's whole parameter object, written as JSON. A check is free to ignore members it
  // does not know.
  const char* params;
  const char* detail;  // null: the request passes
};

const CheckCase kCases[] = {
    // get_icon
    {"icon: name only", AppGetIconParamCheck_v1, R"({"app_name":"MariaDB"})", nullptr},
    {"icon: name and version", AppGetIconParamCheck_v1, R"({"app_name":"a","app_version":"1"})",
     nullptr},
    {"icon: empty name is present", AppGetIconParamCheck_v1, R"({"app_name":""})", nullptr},
    {"icon: no name", AppGetIconParamCheck_v1, R"({"app_version":"1"})",
     R"({"name":"app_name","reason":"required"})"},
    {"icon: name not a string", AppGetIconParamCheck_v1, R"({"app_name":7})",
     R"({"name":"app_name","reason":"type"})"},
    {"icon: null name", AppGetIconParamCheck_v1, R"({"app_name":null})",
     R"({"name":"app_name","reason":"type"})"},
    {"icon: version not a string", AppGetIconParamCheck_v1,
     R"({"app_name":"a","app_version":["1"]})", R"({"name":"app_version","reason":"type"})"},
    {"icon: both faulty, name first", AppGetIconParamCheck_v1, R"({"app_version":1})",
     R"({"name":"app_name","reason":"required"})"},
    // backup list
    {"backup list: node", AppBkpListParamCheck_v1, R"({"node":"app_root"})", nullptr},
    {"backup list: no node", AppBkpListParamCheck_v1, R"({})",
     R"({"name":"node","reason":"required"})"},
    {"backup list: node not a string", AppBkpListParamCheck_v1, R"({"node":{"a":1}})",
     R"({"name":"node","reason":"type"})"},
    // mysql_check, both sides
    {"backup mysql: no password", AppBkpMysqlParamCheck_v1, R"({})", nullptr},
    {"backup mysql: password", AppBkpMysqlParamCheck_v1, R"({"mysql_pwd":"x"})", nullptr},
    {"backup mysql: password not a string", AppBkpMysqlParamCheck_v1, R"({"mysql_pwd":12})",
     R"({"name":"mysql_pwd","reason":"type"})"},
    // a C string would end at the NUL: another password, never handed over
    {"backup mysql: password with a NUL", AppBkpMysqlParamCheck_v1,
     R"({"mysql_pwd":"secret\u0000anything"})", R"({"name":"mysql_pwd","reason":"type"})"},
    {"restore mysql: password with a NUL", AppRestoreMysqlParamCheck_v1,
     R"({"mysql_pwd":"\u0000"})", R"({"name":"mysql_pwd","reason":"type"})"},
    {"restore mysql: no password", AppRestoreMysqlParamCheck_v1, R"({})", nullptr},
    {"restore mysql: password not a string", AppRestoreMysqlParamCheck_v1,
     R"({"mysql_pwd":true})", R"({"name":"mysql_pwd","reason":"type"})"},
    // surveillance_check, both sides: anything goes
    {"backup surveillance: nothing", AppBackupSurveillanceParamCheck_v1, R"({})", nullptr},
    {"backup surveillance: junk", AppBackupSurveillanceParamCheck_v1,
     R"({"node":5,"app_name":null})", nullptr},
    {"restore surveillance: junk", AppRestoreSurveillanceParamCheck_v1, R"({"app_list":1})",
     nullptr},
    // restore list
    {"restore list: empty list", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[]})", nullptr},
    {"restore list: neither, node first", AppRestoreListParamCheck_v1, R"({})",
     R"({"name":"node","reason":"required"})"},
    {"restore list: no list", AppRestoreListParamCheck_v1, R"({"node":"app_root"})",
     R"({"name":"app_list","reason":"required"})"},
    {"restore list: list an object", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":{"name":"photo"}})",
     R"({"name":"app_list","reason":"type"})"},
    {"restore list: node wrong before list wrong", AppRestoreListParamCheck_v1,
     R"({"node":1,"app_list":2})", R"({"name":"node","reason":"type"})"},
    {"restore list: empty object element", AppRestoreListParamCheck_v1,
     R"({"node":"x","app_list":[{}]})", nullptr},
    {"restore list: full elements", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"name":"photo","depend_shares":["photo","web"]},
                                       {"name":"mysql","depend_shares":[]},{"other":1}]})",
     nullptr},
    {"restore list: number element", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[1]})", R"({"name":"app_list","reason":"type"})"},
    {"restore list: string element", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":["photo"]})", R"({"name":"app_list","reason":"type"})"},
    {"restore list: array element", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[[]]})", R"({"name":"app_list","reason":"type"})"},
    {"restore list: null element", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[null]})", R"({"name":"app_list","reason":"type"})"},
    {"restore list: name not a string", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"name":1}]})", R"({"name":"app_list","reason":"type"})"},
    {"restore list: shares not an array", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"name":"a","depend_shares":"web"}]})",
     R"({"name":"app_list","reason":"type"})"},
    {"restore list: null shares", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"depend_shares":null}]})",
     R"({"name":"app_list","reason":"type"})"},
    {"restore list: non-string share after a good one", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"name":"a","depend_shares":["web",3]}]})",
     R"({"name":"app_list","reason":"type"})"},
    {"restore list: good element then bad one", AppRestoreListParamCheck_v1,
     R"({"node":"app_root","app_list":[{"name":"photo"},{"name":false}]})",
     R"({"name":"app_list","reason":"type"})"},
};

// Runs the table in one test, with each row's name in the trace. The checks inside are EXPECTs, so
// one bad row does not hide the rows after it.
TEST(ParamCheck, PassesGoodRequestsAndRejectsTheFirstFault) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own request and response from CallCheck, so an error set by one row cannot
    // show up in the next.
    auto call = CallCheck(c.check, JsonLiteral(c.params));
    // The two branches cover both halves of the contract: true comes with an unanswered response,
    // which the handler can then fill, and false comes with the one complete error answer. A check
    // that returned false without answering would fail the AnswerCount below.
    if (c.detail == nullptr) {
      EXPECT_TRUE(call.passed);
      // A passing check leaves the response untouched.
      EXPECT_EQ(call.response.AnswerCount(), 0);
      // Looks at the outcome as well as the count, so a check that set a result without it being
      // counted as an answer is noticed too.
      EXPECT_EQ(call.response.GetOutcome(), KOVA::APIResponse::Outcome::kNone);
      EXPECT_TRUE(call.response.IsOutputEnabled());
    } else {
      EXPECT_FALSE(call.passed);
      EXPECT_EQ(call.response.AnswerCount(), 1);
      EXPECT_EQ(call.response.GetOutcome(), KOVA::APIResponse::Outcome::kError);
      // The same code stands for each fault in the table; what was wrong is told by the detail
      // alone.
      EXPECT_EQ(call.response.ErrorCode(), 120);
      const Json::Value detail = ErrorDetailOf(call.response);
      // Compares the whole object, so an extra member in the detail fails as well as a wrong name
      // or reason. For {"app_version":1} it must name app_name as required, although app_version
      // has the wrong type too.
      EXPECT_EQ(detail, JsonLiteral(c.detail)) << JsonText(detail);
    }
  }
}

}  // namespace
