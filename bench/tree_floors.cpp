/*
 * Two builders turn application data into arrays of tree nodes, and a separate check walks request
 * parameters without building anything. For an application it takes in, a builder first stores the
 * id and the shares under "depend", then compares the name exactly with photo, surveillance and
 * mysql to add labels and children through the helpers. Other names keep the bare node, with no
 * text or checkbox state. The helpers fill a node passed by reference or return a new one, which
 * is moved into its parent once complete.
 */
#include "bench/tree_floors.h"

#include <string>
#include <string_view>
#include <utility>

#include "module/json_literals.h"

namespace bench {
namespace {

// Every key and fixed text held by address, as the module holds its own literals.
using appbackup::operator""_static;

// Compares without copying the value out.
bool Is(const Json::Value& value, std::string_view text) {
  const char* begin = nullptr;
  const char* end = nullptr;
  // getString refuses a value that is not a string, so a missing or mistyped member simply
  // compares unequal. The length comes from the two pointers, so a NUL inside the value does not
  // cut the comparison short.
  return value.getString(&begin, &end) &&
         std::string_view(begin, static_cast<size_t>(end - begin)) == text;
}

// Adds to "depend" rather than replacing it, so "shares" or "nodes" stored there earlier survive.
void Mark(Json::Value& node) {
  Json::Value& depend = node["depend"_static];
  depend["parent"_static] = false;
  depend["children"_static] = false;
  node["is_app"_static] = true;
}

void Label(Json::Value& node, Json::StaticString text, Json::StaticString qtip) {
  node["text"_static] = text;
  node["qtip"_static] = qtip;
}

Json::Value Option(Json::StaticString id, Json::StaticString text, Json::StaticString qtip,
                   Json::StaticString app) {
  Json::Value node(Json::objectValue);
  node["id"_static] = id;
  Label(node, text, qtip);
  node["leaf"_static] = true;
  node["checked"_static] = false;
  // The first append turns the new null member into an array, giving for example "nodes":
  // ["photo"].
  node["depend"_static]["nodes"_static].append(Json::Value(app));
  Mark(node);
  return node;
}

Json::Value Warning(Json::StaticString text) {
  Json::Value node(Json::objectValue);
  node["id"_static] = ""_static;
  Label(node, text, text);
  node["type"_static] = "warn"_static;
  node["leaf"_static] = true;
  Mark(node);
  return node;
}

void Special(Json::Value& node, Json::StaticString text, Json::StaticString qtip) {
  Label(node, text, qtip);
  node["checked"_static] = false;
  Mark(node);
}

// Replaces whatever children the node had with an empty array, so call it once, before the first
// append. The reference points into the node.
Json::Value& Children(Json::Value& node) {
  return node["children"_static] = Json::Value(Json::arrayValue);
}

// The surveillance node's one child: a note that names the application's shares.
void AddShareNote(Json::Value& node, Json::StaticString text, const Json::Value& shares) {
  Json::Value warning = Warning(text);
  warning["text_param"_static] = shares;
  warning["qtip_param"_static] = shares;
  Children(node).append(std::move(warning));
}

// Leaves the password field as the sole child; a caller wanting more appends to "children"
// afterwards.
void Mysql(Json::Value& node) {
  Special(node, "backup:maria_db"_static, "backup:mysql_backup_desc"_static);
  Json::Value password(Json::objectValue);
  password["id"_static] = "mysql_pwd"_static;
  Label(password, "common:password"_static, "common:password"_static);
  Json::Value& input = password["input"_static];
  input["xtype"_static] = "textfield"_static;
  input["inputType"_static] = "password"_static;
  password["leaf"_static] = true;
  Mark(password);
  Children(node).append(std::move(password));
}

}  // namespace

Json::Value BackupTreeFloor(const std::vector<kova::appliance::App>& apps) {
  Json::Value result(Json::arrayValue);
  for (const kova::appliance::App& app : apps) {
    Json::Value node(Json::objectValue);
    node["id"_static] = app.name;
    // Starting from an empty array makes an application without shares answer [] instead of null.
    // The reference stays good while Special adds members to the same "depend", because the
    // library keeps object members in a map.
    Json::Value& shares = node["depend"_static]["shares"_static] = Json::Value(Json::arrayValue);
    for (const std::string& share : app.shares) shares.append(share);
    if (app.name == "photo") {
      Special(node, "backup:vistrel"_static, "backup:photo_backup_desc"_static);
      Json::Value& children = Children(node);
      children.append(Option("photo_blog"_static, "backup:blog"_static,
                             "backup:blog_str_man_blog_backup_desc"_static, "photo"_static));
      children.append(Warning("backup:enable_photo_first_desc"_static));
    } else if (app.name == "surveillance") {
      Special(node, "backup:gardeon"_static, "backup:surveillance_event_backup_desc"_static);
      AddShareNote(node, "backup:backup_surveillance_note"_static, shares);
    } else if (app.name == "mysql") {
      Mysql(node);
    }
    result.append(std::move(node));
  }
  return result;
}

Json::Value RestoreTreeFloor(const Json::Value& params) {
  Json::Value result(Json::arrayValue);
  // Read in place.
  const Json::Value& app_list = params["app_list"];
  // The other outcomes also answer with an array: a different "node" or an unusable list gives [].
  if (!Is(params["node"], "app_root") || !app_list.isArray()) return result;
  for (const Json::Value& entry : app_list) {
    const Json::Value& name = entry["name"];
    // A missing name reads as null through the constant lookup and is skipped here too, though
    // RestoreCheckFloor accepts such an entry.
    if (!name.isString()) continue;
    // When absent this is a null value, which is then copied into the node as it is.
    const Json::Value& shares = entry["depend_shares"];
    Json::Value node(Json::objectValue);
    node["id"_static] = name;
    node["depend"_static]["shares"_static] = shares;
    if (Is(name, "photo")) {
      Special(node, "backup:vistrel"_static, "backup:vistrel"_static);
      Json::Value& children = Children(node);
      children.append(Option("photo_blog"_static, "backup:blog"_static, "backup:blog"_static,
                             "photo"_static));
      children.append(Option("photo_overwrite"_static, "confbackup:bkp_overwrite"_static,
                             "confbackup:bkp_overwrite"_static, "photo"_static));
      children.append(Warning("backup:restore_photo_note"_static));
    } else if (Is(name, "surveillance")) {
      Special(node, "backup:gardeon"_static, "backup:gardeon"_static);
      AddShareNote(node, "backup:restore_surveillance_note"_static, shares);
    } else if (Is(name, "mysql")) {
      Mysql(node);
      // Overwrites the description that Mysql has just set, so it must follow that call.
      node["qtip"_static] = "backup:maria_db"_static;
      // Appends to the array Mysql made: the children end up as mysql_pwd, then mysql_overwrite.
      node["children"_static].append(Option("mysql_overwrite"_static,
                                            "confbackup:bkp_overwrite"_static,
                                            "confbackup:bkp_overwrite"_static, "mysql"_static));
    }
    result.append(std::move(node));
  }
  return result;
}

bool RestoreCheckFloor(const Json::Value& params) {
  // This lookup takes the key as a begin and end pointer, so the number must equal the key's
  // length: 4 for "node". It returns null for an absent member, which keeps absent apart from
  // present but of the wrong type.
  const Json::Value* node = params.find("node", "node" + 4);
  const Json::Value* app_list = params.find("app_list", "app_list" + 8);
  if (node == nullptr || !node->isString() || app_list == nullptr || !app_list->isArray()) {
    return false;
  }
  for (const Json::Value& entry : *app_list) {
    // Must come before the lookups below, which the library allows on objects but not on strings
    // or numbers.
    if (!entry.isObject()) return false;
    const Json::Value* name = entry.find("name", "name" + 4);
    if (name != nullptr && !name->isString()) return false;
    const Json::Value* shares = entry.find("depend_shares", "depend_shares" + 13);
    if (shares == nullptr) continue;
    if (!shares->isArray()) return false;
    for (const Json::Value& share : *shares) {
      if (!share.isString()) return false;
    }
  }
  // An empty "app_list" also gets here, as there is no element to refuse.
  return true;
}

}  // namespace bench
