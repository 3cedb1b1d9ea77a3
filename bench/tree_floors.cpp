/*
 * Builds the two answer trees, and decides the restore check, in one pass over the input. A tree
 * holds one node per application, in input order, with an id and its shares; photo, surveillance
 * and mysql also get texts, flags and children from helpers that both trees share. The helpers
 * write into a node by reference or return a child by value, and finished nodes are moved into
 * their parents. No state outlives a call.
 */
#include "bench/tree_floors.h"

#include <string>
#include <string_view>
#include <utility>

namespace bench {
namespace {

// Compares without copying the value out.
bool Is(const Json::Value& value, std::string_view text) {
  // getString points into the value's own storage and returns false for anything but a string, so
  // a null or a number matches no text.
  const char* begin = nullptr;
  const char* end = nullptr;
  return value.getString(&begin, &end) &&
         std::string_view(begin, static_cast<size_t>(end - begin)) == text;
}

void Mark(Json::Value& node) {
  // Adds to the "depend" object already there, so shares or nodes stored earlier are kept.
  Json::Value& depend = node["depend"];
  depend["parent"] = false;
  depend["children"] = false;
  node["is_app"] = true;
}

void Label(Json::Value& node, const char* text, const char* qtip) {
  node["text"] = text;
  node["qtip"] = qtip;
}

Json::Value Option(const char* id, const char* text, const char* qtip, const char* app) {
  Json::Value node(Json::objectValue);
  node["id"] = id;
  Label(node, text, qtip);
  node["leaf"] = true;
  node["checked"] = false;
  node["depend"]["nodes"].append(Json::Value(app));
  Mark(node);
  return node;
}

Json::Value Warning(const char* text) {
  Json::Value node(Json::objectValue);
  node["id"] = "";
  Label(node, text, text);
  node["type"] = "warn";
  node["leaf"] = true;
  Mark(node);
  return node;
}

void Special(Json::Value& node, const char* text, const char* qtip) {
  Label(node, text, qtip);
  node["checked"] = false;
  Mark(node);
}

// Drops whatever children the node had and returns the new empty array inside it.
Json::Value& Children(Json::Value& node) {
  return node["children"] = Json::Value(Json::arrayValue);
}

// The surveillance node's one child: a note that names the application's shares.
void AddShareNote(Json::Value& node, const char* text, const Json::Value& shares) {
  Json::Value warning = Warning(text);
  warning["text_param"] = shares;
  warning["qtip_param"] = shares;
  Children(node).append(std::move(warning));
}

void Mysql(Json::Value& node) {
  Special(node, "backup:maria_db", "backup:mysql_backup_desc");
  Json::Value password(Json::objectValue);
  password["id"] = "mysql_pwd";
  Label(password, "common:password", "common:password");
  Json::Value& input = password["input"];
  input["xtype"] = "textfield";
  input["inputType"] = "password";
  password["leaf"] = true;
  Mark(password);
  Children(node).append(std::move(password));
}

}  // namespace

Json::Value BackupTreeFloor(const std::vector<kova::appliance::App>& apps) {
  Json::Value result(Json::arrayValue);
  for (const kova::appliance::App& app : apps) {
    Json::Value node(Json::objectValue);
    node["id"] = app.name;
    // JsonCpp keeps an object's members in a std::map, so this reference stays valid while Special
    // and Children add members to the node.
    Json::Value& shares = node["depend"]["shares"] = Json::Value(Json::arrayValue);
    for (const std::string& share : app.shares) shares.append(share);
    if (app.name == "photo") {
      Special(node, "backup:vistrel", "backup:photo_backup_desc");
      Json::Value& children = Children(node);
      children.append(
          Option("photo_blog", "backup:blog", "backup:blog_str_man_blog_backup_desc", "photo"));
      children.append(Warning("backup:enable_photo_first_desc"));
    } else if (app.name == "surveillance") {
      Special(node, "backup:gardeon", "backup:surveillance_event_backup_desc");
      AddShareNote(node, "backup:backup_surveillance_note", shares);
    } else if (app.name == "mysql") {
      Mysql(node);
    }
    // Any other application goes in as it stands: "notes" with the share "docs" gives {"id":
    // "notes", "depend": {"shares": ["docs"]}}.
    result.append(std::move(node));
  }
  return result;
}

Json::Value RestoreTreeFloor(const Json::Value& params) {
  Json::Value result(Json::arrayValue);
  const Json::Value& app_list = params["app_list"];
  // A missing member reads as null through the const operator[], so a request without either
  // parameter gets an empty array.
  if (!Is(params["node"], "app_root") || !app_list.isArray()) return result;
  for (const Json::Value& entry : app_list) {
    const Json::Value& name = entry["name"];
    if (!name.isString()) continue;
    const Json::Value& shares = entry["depend_shares"];
    Json::Value node(Json::objectValue);
    node["id"] = name;
    // An entry without "depend_shares" gets a null here, not an empty array.
    node["depend"]["shares"] = shares;
    if (Is(name, "photo")) {
      Special(node, "backup:vistrel", "backup:vistrel");
      Json::Value& children = Children(node);
      children.append(Option("photo_blog", "backup:blog", "backup:blog", "photo"));
      children.append(Option("photo_overwrite", "confbackup:bkp_overwrite",
                             "confbackup:bkp_overwrite", "photo"));
      children.append(Warning("backup:restore_photo_note"));
    } else if (Is(name, "surveillance")) {
      Special(node, "backup:gardeon", "backup:gardeon");
      AddShareNote(node, "backup:restore_surveillance_note", shares);
    } else if (Is(name, "mysql")) {
      Mysql(node);
      // Has to follow Mysql, which writes the backup's tip here.
      node["qtip"] = "backup:maria_db";
      // Appends directly: Children would discard the password node that Mysql added.
      node["children"].append(Option("mysql_overwrite", "confbackup:bkp_overwrite",
                                        "confbackup:bkp_overwrite", "mysql"));
    }
    result.append(std::move(node));
  }
  return result;
}

bool RestoreCheckFloor(const Json::Value& params) {
  const Json::Value* node = params.find("node", "node" + 4);
  const Json::Value* app_list = params.find("app_list", "app_list" + 8);
  if (node == nullptr || !node->isString() || app_list == nullptr || !app_list->isArray()) {
    return false;
  }
  for (const Json::Value& entry : *app_list) {
    if (!entry.isObject()) return false;
    const Json::Value* name = entry.find("name", "name" + 4);
    if (name != nullptr && !name->isString()) return false;
    const Json::Value* shares = entry.find("depend_shares", "depend_shares" + 13);
    // An absent list passes, but one present as null goes on to fail the array test.
    if (shares == nullptr) continue;
    if (!shares->isArray()) return false;
    for (const Json::Value& share : *shares) {
      if (!share.isString()) return false;
    }
  }
  // An empty app_list also ends here, as there is no element to refuse.
  return true;
}

}  // namespace bench
