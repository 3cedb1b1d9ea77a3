// The node builders that both trees share.
#include <gtest/gtest.h>

#include "tests/module/json_literal.h"
#include "tree/app_node.h"

namespace {

using appbackup::FillMysqlNode;
using appbackup::MarkAppNode;
using appbackup_test::JsonLiteral;
using appbackup_test::JsonText;

// Whole JSON values are compared, so a lost or extra member fails as surely as a wrong marker. In
// the last row parent goes from true to false and is_app from false to true, while nodes and leaf
// stay as they were.
TEST(MarkAppNode, AddsTheMarkersAndKeepsEverythingElse) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty object", "{}",
       R"({"depend":{"parent":false,"children":false},"is_app":true})"},
      {"null value", "null",
       R"({"depend":{"parent":false,"children":false},"is_app":true})"},
      {"shares kept", R"({"id":"a","depend":{"shares":["x","y"]}})",
       R"({"id":"a","depend":{"shares":["x","y"],"parent":false,"children":false},
           "is_app":true})"},
      {"nodes kept, old markers replaced",
       R"({"depend":{"nodes":["photo"],"parent":true},"is_app":false,"leaf":true})",
       R"({"depend":{"nodes":["photo"],"parent":false,"children":false},"is_app":true,
           "leaf":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value node = JsonLiteral(c.before);
    EXPECT_TRUE(MarkAppNode(node));
    EXPECT_EQ(node, JsonLiteral(c.after)) << JsonText(node);
    // Marking a node that is already marked must change nothing.
    MarkAppNode(node);
    EXPECT_EQ(node, JsonLiteral(c.after)) << "twice: " << JsonText(node);
  }
}

// Two members are called children here: the one under depend is a boolean marker, the outer one is
// the array of child rows. Of this value, only id and the shares under depend come from the inputs
// below; FillMysqlNode has to supply the rest.
constexpr char kMysqlNode[] = R"({
  "id": "mysql",
  "depend": {"shares": ["db"], "parent": false, "children": false},
  "text": "backup:maria_db", "qtip": "backup:mysql_backup_desc", "checked": false,
  "is_app": true,
  "children": [{
    "id": "mysql_pwd", "text": "common:password", "qtip": "common:password",
    "input": {"xtype": "textfield", "inputType": "password"}, "leaf": true,
    "depend": {"parent": false, "children": false}, "is_app": true
  }]
})";

// Both inputs must end as the same kMysqlNode. In the second, text "x" and checked true are
// overwritten, and the children "old" and "older" are dropped, not kept beside mysql_pwd.
TEST(FillMysqlNode, MakesTheMariaDbRowWithItsPasswordFieldAsOnlyChild) {
  const struct {
    const char* name;
    const char* before;
  } cases[] = {
      {"plain node", R"({"id":"mysql","depend":{"shares":["db"]}})"},
      {"node with children and other labels",
       R"({"id":"mysql","depend":{"shares":["db"]},"text":"x","checked":true,
           "children":[{"id":"old"},{"id":"older"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value node = JsonLiteral(c.before);
    EXPECT_TRUE(FillMysqlNode(node));
    EXPECT_EQ(node, JsonLiteral(kMysqlNode)) << JsonText(node);
  }
}

}  // namespace
