/*
 * Keeps a request's parameters and looks them up by name, either raw or through the typed
 * factories that also judge presence and type. The constructor ensures that params_ is an object,
 * which GetParam's find() relies on.
 */
#include "platform/api_request.h"

#include <utility>

namespace KOVA {

// Parameters that are not an object count as none at all.
APIRequest::APIRequest(Json::Value params)
    : params_(params.isObject() ? std::move(params) : Json::Value(Json::objectValue)) {}

// The fallback stands in only for an absent member: one sent as null comes back as null. The
// result is a copy.
Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& fallback) const {
  const Json::Value* member = params_.find(name.data(), name.data() + name.size());
  return member != nullptr ? *member : fallback;
}

APIParameter<std::string> APIRequest::GetAndCheckString(
    const std::string& name, PARAM_NECESSITY necessity,
    APIParameterValidator<std::string> validator) const {
  return APIParameterFactoryBasicImpl<std::string>::FromJson(
      params_, name, static_cast<KOVA::PARAM_NECESSITY>(necessity), validator);
}

APIParameter<Json::Value> APIRequest::GetAndCheckUnitArray(
    const std::string& name, PARAM_NECESSITY necessity,
    APIParameterValidator<Json::Value> validator) const {
  return APIParameterFactory::ArrayFromJson(
      params_, name, static_cast<KOVA::PARAM_NECESSITY>(necessity), validator);
}

const Json::Value& APIRequest::Params() const { return params_; }

}  // namespace KOVA
