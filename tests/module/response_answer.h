// What a handler answered, read back from the envelope its response wrote when it answered
// (the response keeps no value, only those bytes).
#pragma once

#include <json/json.h>

#include "platform/api_response.h"

namespace appbackup_test {

// The "data" of a success; null for an error or no answer.
Json::Value ResultOf(const KOVA::APIResponse& response);
// The "detail" of an error; null for a success or no answer.
Json::Value ErrorDetailOf(const KOVA::APIResponse& response);

}  // namespace appbackup_test
