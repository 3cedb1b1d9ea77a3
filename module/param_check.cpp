// The parameter checks that the host runs before each handler. Each reads the method's
// parameters in order and rejects the first invalid one with error 120.
#include <initializer_list>
#include <string>

#include <json/json.h>

#include "module/failure_codes.h"
#include "module/handlers.h"
#include "module/json_literals.h"
#include "module/json_string.h"
#include "module/param_names.h"
#include "platform/api_parameter.h"
#include "platform/api_request.h"
#include "platform/api_response.h"

namespace appbackup {
namespace {

constexpr auto kRequired = KOVA::APIRequest::PARAM_REQUIRED;
constexpr auto kOptional = KOVA::APIRequest::PARAM_OPTIONAL;

// What the shared step needs to know of one parameter read.
struct ParamState {
  const char* name;
  bool invalid;
  bool set;
};

template <typename T>
ParamState StateOf(const char* name, const KOVA::APIParameter<T>& param) {
  return {name, param.IsInvalid(), param.IsSet()};
}

void Reject(KOVA::APIResponse* response, const char* name, const char* reason) {
  // The parameter names and reasons are the module's own literals.
  Json::Value detail;
  detail["name"_static] = Json::StaticString(name);
  detail["reason"_static] = Json::StaticString(reason);
  response->SetError(kErrorInvalidParam, detail);
}

// Rejects the first invalid parameter, in the order given: "type" when it is present,
// "required" when it is absent. True when none is invalid.
bool PassOrRejectFirst(KOVA::APIResponse* response, std::initializer_list<ParamState> params) {
  for (const ParamState& param : params) {
    if (param.invalid) {
      Reject(response, param.name, param.set ? "type" : "required");
      return false;
    }
  }
  return true;
}

// An "app_list" element: an object whose optional "name" is a string and whose optional
// "depend_shares" is an array of strings.
bool IsGoodAppEntry(const Json::Value& entry) {
  if (!entry.isObject()) return false;
  auto name = KOVA::APIParameterFactoryBasicImpl<std::string>::FromJson(
      entry, "name", KOVA::PARAM_OPTIONAL, nullptr);
  auto shares = KOVA::APIParameterFactory::ArrayFromJson(entry, "depend_shares",
                                                         KOVA::PARAM_OPTIONAL, nullptr);
  if (name.IsInvalid() || shares.IsInvalid()) return false;
  if (!shares.IsSet()) return true;
  for (const Json::Value& share : shares.Get()) {
    if (!share.isString()) return false;
  }
  return true;
}

// The password goes on to the backup service as a C string, which would end at a NUL: one
// that holds a NUL is not a password it can be given, and is refused as of the wrong type.
bool CheckMysqlPassword(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  auto password = request->GetAndCheckString(kParamMysqlPwd, kOptional, nullptr);
  if (!PassOrRejectFirst(response, {StateOf(kParamMysqlPwd, password)})) return false;
  if (password.IsSet() &&
      HoldsNul(request->GetParam(kParamMysqlPwd, Json::Value(Json::stringValue)))) {
    Reject(response, kParamMysqlPwd, "type");
    return false;
  }
  return true;
}

}  // namespace

bool AppGetIconParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  auto name = request->GetAndCheckString(kParamAppName, kRequired, nullptr);
  auto version = request->GetAndCheckString(kParamAppVersion, kOptional, nullptr);
  version.SetDefault("");
  return PassOrRejectFirst(response,
                           {StateOf(kParamAppName, name), StateOf(kParamAppVersion, version)});
}

bool AppBkpListParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  auto node = request->GetAndCheckString(kParamNode, kRequired, nullptr);
  return PassOrRejectFirst(response, {StateOf(kParamNode, node)});
}

bool AppBkpMysqlParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  return CheckMysqlPassword(request, response);
}

bool AppRestoreMysqlParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  return CheckMysqlPassword(request, response);
}

bool AppBackupSurveillanceParamCheck_v1(KOVA::APIRequest*, KOVA::APIResponse*) { return true; }

bool AppRestoreSurveillanceParamCheck_v1(KOVA::APIRequest*, KOVA::APIResponse*) { return true; }

bool AppRestoreListParamCheck_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  auto node = request->GetAndCheckString(kParamNode, kRequired, nullptr);
  auto list = request->GetAndCheckUnitArray(kParamAppList, kRequired, nullptr);
  if (!PassOrRejectFirst(response, {StateOf(kParamNode, node), StateOf(kParamAppList, list)}))
    return false;
  for (const Json::Value& entry : list.Get()) {
    if (!IsGoodAppEntry(entry)) {
      Reject(response, kParamAppList, "type");
      return false;
    }
  }
  return true;
}

}  // namespace appbackup
