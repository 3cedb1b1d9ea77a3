// The floors of the in-process benchmarks: the answers of the two list methods and the restore
// check built straight from their inputs, with the fewest copies the JSON library allows
// (input read in place, children moved into place, every key and fixed text held by address
// as Json::StaticString, the strings that come from the input copied once). A handler's time
// is read against these.
#pragma once

#include <vector>

#include <json/json.h>

#include "appliance/state/appliance_state.h"

namespace bench {

// The backup tree of an appliance whose applications are all installed and listed for backup,
// and whose shares all exist.
Json::Value BackupTreeFloor(const std::vector<kova::appliance::App>& apps);

// The restore tree for request parameters whose "app_list" names only installed applications.
Json::Value RestoreTreeFloor(const Json::Value& params);

// The restore check's verdict on request parameters: "node" a string, "app_list" an array whose
// elements are all objects whose "name", if present, is a string and whose "depend_shares", if
// present, is an array of strings.
bool RestoreCheckFloor(const Json::Value& params);

}  // namespace bench
