// What each handler asks of the host framework and the appliance's services, made alone: the
// same calls with the same arguments, and no answer built. Shown beside each figure as what
// the stand-ins and the framework's copies (a parameter is returned by value) cost, never as a
// floor: a floor holding them would hold part of what it is meant to expose.
#pragma once

#include "platform/api_request.h"

namespace bench {

// "node", both string lists, the application list, then for each application the installed
// test, its share list and the test of each share; both lists freed.
void BackupListPlatformCalls(const KOVA::APIRequest& request);

// "node" and "app_list" through GetParam, then the installed test of each element's name.
void RestoreListPlatformCalls(const KOVA::APIRequest& request);

// The typed reads of the restore check: "node", "app_list", and each element's "name" and
// "depend_shares". True when every read is valid.
bool RestoreCheckPlatformCalls(const KOVA::APIRequest& request);

}  // namespace bench
