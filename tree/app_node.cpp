// Builders of the tree nodes that both list handlers share.
#include "tree/app_node.h"

#include <utility>

#include "module/json_literals.h"
#include "module/param_names.h"

namespace appbackup {

bool MarkAppNode(Json::Value& node) {
  // A missing "depend" becomes an object here, while one already holding "shares" or "nodes" only
  // gains the two flags.
  Json::Value& depend = node["depend"_static];
  depend["parent"_static] = false;
  depend["children"_static] = false;
  node["is_app"_static] = true;
  return true;
}

bool FillMysqlNode(Json::Value& node) {
  node["text"_static] = "backup:maria_db"_static;
  // The restore side overwrites this tooltip after the call.
  node["qtip"_static] = "backup:mysql_backup_desc"_static;
  node["checked"_static] = false;

  Json::Value password(Json::objectValue);
  // The field's value travels as this parameter.
  password["id"_static] = Json::StaticString(kParamMysqlPwd);
  password["text"_static] = "common:password"_static;
  password["qtip"_static] = "common:password"_static;
  Json::Value& input = password["input"_static];
  input["xtype"_static] = "textfield"_static;
  input["inputType"_static] = "password"_static;
  password["leaf"_static] = true;
  MarkAppNode(password);

  // Drops earlier children, so a caller with more rows, such as the restore side's overwrite
  // option, must append them after FillMysqlNode().
  NewChildren(node).append(std::move(password));
  MarkAppNode(node);
  return true;
}

// The texts are kept by address, so they must outlive the node, as literals do.
void MarkSpecialAppNode(Json::Value& node, Json::StaticString text, Json::StaticString qtip) {
  node["text"_static] = text;
  node["qtip"_static] = qtip;
  node["checked"_static] = false;
  MarkAppNode(node);
}

Json::Value MakeOptionNode(Json::StaticString id, Json::StaticString text,
                           Json::StaticString qtip, Json::StaticString app) {
  Json::Value option(Json::objectValue);
  option["id"_static] = id;
  option["text"_static] = text;
  option["qtip"_static] = qtip;
  option["leaf"_static] = true;
  option["checked"_static] = false;
  // Appending to the missing "nodes" makes it an array; for app "photo", "depend" ends as nodes
  // ["photo"], parent false, children false.
  option["depend"_static]["nodes"_static].append(Json::Value(app));
  MarkAppNode(option);
  return option;
}

Json::Value MakeWarningNode(Json::StaticString text) {
  Json::Value warning(Json::objectValue);
  warning["id"_static] = ""_static;
  warning["text"_static] = text;
  warning["qtip"_static] = text;
  warning["type"_static] = "warn"_static;
  warning["leaf"_static] = true;
  MarkAppNode(warning);
  return warning;
}

Json::Value& NewChildren(Json::Value& node) {
  // The assignment yields the stored member, not a copy, so rows appended through the result land
  // in the node; a second call discards them.
  return node["children"_static] = Json::Value(Json::arrayValue);
}

}  // namespace appbackup
