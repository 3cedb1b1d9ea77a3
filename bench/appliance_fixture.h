// Appliances and requests of a chosen size for the in-process benchmarks.
#pragma once

#include <json/json.h>

#include "appliance/state/appliance_state.h"

namespace bench {

// Shares each application uses; they come from a pool of 16 that all exist.
constexpr int kSharesPerApp = 4;

// An appliance with `count` applications, all installed and listed for backup, each using
// kSharesPerApp existing shares. The first three are "photo", "surveillance" and "mysql" (as
// many as fit), so every node kind is in the tree; the others are ordinary applications.
kova::appliance::State Appliance(int count);

// The "app_list" that a restore screen sends for the applications of `state`: one element per
// application, in order, with its "name" and its shares as "depend_shares".
Json::Value RestoreAppList(const kova::appliance::State& state);

// The request parameters of both list methods for the tree root; `app_list` is left out when
// it is null.
Json::Value ListParams(Json::Value app_list);

}  // namespace bench
