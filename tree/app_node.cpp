// Builders of the tree nodes that both list handlers share.
#include "tree/app_node.h"

#include <utility>

#include "module/param_names.h"

namespace appbackup {

bool MarkAppNode(Json::Value& node) {
  // Taking a reference creates "depend" when it is missing and otherwise keeps its other members,
  // so a "nodes" or "shares" list set earlier survives the marking.
  Json::Value& depend = node["depend"];
  depend["parent"] = false;
  depend["children"] = false;
  node["is_app"] = true;
  return true;
}

bool FillMysqlNode(Json::Value& node) {
  node["text"] = "backup:maria_db";
  node["qtip"] = "backup:mysql_backup_desc";
  node["checked"] = false;

  Json::Value password(Json::objectValue);
  password["id"] = kParamMysqlPwd;  // the field's value travels as this parameter
  password["text"] = "common:password";
  password["qtip"] = "common:password";
  Json::Value& input = password["input"];
  input["xtype"] = "textfield";
  input["inputType"] = "password";
  password["leaf"] = true;
  MarkAppNode(password);

  // Assigning a fresh array drops any earlier children, so filling the same node twice still
  // leaves one password field. The reference points into `node`, so the append below changes the
  // tree itself.
  Json::Value& children = node["children"] = Json::Value(Json::arrayValue);
  children.append(std::move(password));
  MarkAppNode(node);
  return true;
}

void MarkSpecialAppNode(Json::Value& node, const char* text, const char* qtip) {
  node["text"] = text;
  node["qtip"] = qtip;
  node["checked"] = false;
  MarkAppNode(node);
}

Json::Value MakeOptionNode(const char* id, const char* text, const char* qtip, const char* app) {
  Json::Value option(Json::objectValue);
  option["id"] = id;
  option["text"] = text;
  option["qtip"] = qtip;
  option["leaf"] = true;
  option["checked"] = false;
  // Both members start as null and become an object and an array on first use, giving {"nodes":
  // [app]}; MarkAppNode then adds its two flags beside that list.
  option["depend"]["nodes"].append(app);
  MarkAppNode(option);
  return option;
}

Json::Value MakeWarningNode(const char* text) {
  // Unlike an option node, a warning gets no "checked" member and no "nodes" list.
  Json::Value warning(Json::objectValue);
  warning["id"] = "";
  warning["text"] = text;
  warning["qtip"] = text;
  warning["type"] = "warn";
  warning["leaf"] = true;
  MarkAppNode(warning);
  return warning;
}

}  // namespace appbackup
