// Calling a handler or a check function the way the host does: a request built from one JSON
// object of parameters and a fresh response.
#pragma once

#include <json/json.h>

#include "platform/api_request.h"
#include "platform/api_response.h"
#include "platform/method_table.h"

namespace appbackup_test {

inline KOVA::APIResponse CallHandler(APIHandler handler, const Json::Value& params) {
  KOVA::APIRequest request(params);
  KOVA::APIResponse response;
  handler(&request, &response);
  return response;
}

struct CheckCall {
  bool passed;
  KOVA::APIResponse response;
};

inline CheckCall CallCheck(APICheckFunction check, const Json::Value& params) {
  KOVA::APIRequest request(params);
  KOVA::APIResponse response;
  bool passed = check(&request, &response);
  return {passed, response};
}

}  // namespace appbackup_test
