// The node model of the backup and restore trees: the builders that both list handlers share.
// Keys and fixed texts are the module's own literals, held by address (module/json_literals.h).
#pragma once

#include <json/json.h>

namespace appbackup {

// Adds "depend"/"parent" = false, "depend"/"children" = false and "is_app" = true; every
// other member stays. Always true.
bool MarkAppNode(Json::Value& node);

// Makes the "mysql" application node the MariaDB row: its label, and a password field as its
// only child. "id" and "depend"/"shares" stay. Always true.
bool FillMysqlNode(Json::Value& node);

// Gives an application node its label, an unchecked box and the markers.
void MarkSpecialAppNode(Json::Value& node, Json::StaticString text, Json::StaticString qtip);

// A choosable sub-item `id` of application `app`.
Json::Value MakeOptionNode(Json::StaticString id, Json::StaticString text,
                           Json::StaticString qtip, Json::StaticString app);

// A note to the user, whose label and tooltip are the same text key.
Json::Value MakeWarningNode(Json::StaticString text);

// The node's "children", made a new empty array in place of whatever it held.
Json::Value& NewChildren(Json::Value& node);

}  // namespace appbackup
