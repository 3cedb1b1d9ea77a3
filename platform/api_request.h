// The request object that the web-API host framework hands to a check function and a handler.
#pragma once

#include <string>

#include <json/json.h>

#include "platform/api_parameter.h"

namespace KOVA {

class APIRequest {
 public:
  enum PARAM_NECESSITY { PARAM_REQUIRED = 0, PARAM_OPTIONAL = 1 };

  // The host builds a request from its parameters, one JSON object (name -> value).
  explicit APIRequest(Json::Value params);

  // The parameter's value, or `fallback` when the request lacks it.
  Json::Value GetParam(const std::string& name, const Json::Value& fallback) const;

  // A string parameter: present when the request has it, invalid when required and absent
  // or present and not a JSON string.
  APIParameter<std::string> GetAndCheckString(const std::string& name, PARAM_NECESSITY necessity,
                                              APIParameterValidator<std::string> validator) const;

  // An array parameter: as above, with a JSON array as the acceptable type.
  APIParameter<Json::Value> GetAndCheckUnitArray(
      const std::string& name, PARAM_NECESSITY necessity,
      APIParameterValidator<Json::Value> validator) const;

  // The whole parameter object, for the host.
  const Json::Value& Params() const;

 private:
  Json::Value params_;
};

}  // namespace KOVA
