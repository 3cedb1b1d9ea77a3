// The typed readers. A parameter is present when the object has the member, whatever its value
// (null included); it is acceptable when the value has the reader's JSON type and passes the
// validator, if any. Invalid: required and absent, or present and not acceptable. The value of
// an absent or unacceptable parameter is the type's empty value ("" or null).
#include "platform/api_parameter.h"

namespace KOVA {
namespace {

template <typename T>
APIParameter<T> Read(const Json::Value& object, const std::string& name,
                     PARAM_NECESSITY necessity, bool (*acceptable)(const Json::Value&),
                     T (*convert)(const Json::Value&), APIParameterValidator<T> validator) {
  const Json::Value* member =
      object.isObject() ? object.find(name.data(), name.data() + name.size()) : nullptr;
  if (member == nullptr) return APIParameter<T>(false, necessity == PARAM_REQUIRED, T());
  if (!acceptable(*member)) return APIParameter<T>(true, true, T());
  T value = convert(*member);
  if (validator != nullptr && !validator(value)) return APIParameter<T>(true, true, T());
  return APIParameter<T>(true, false, std::move(value));
}

bool IsString(const Json::Value& v) { return v.isString(); }
bool IsArray(const Json::Value& v) { return v.isArray(); }
std::string AsString(const Json::Value& v) { return v.asString(); }
Json::Value AsIs(const Json::Value& v) { return v; }

}  // namespace

APIParameter<std::string> APIParameterFactoryBasicImpl<std::string>::FromJson(
    const Json::Value& object, const std::string& name, PARAM_NECESSITY necessity,
    APIParameterValidator<std::string> validator) {
  return Read<std::string>(object, name, necessity, IsString, AsString, validator);
}

APIParameter<Json::Value> APIParameterFactory::ArrayFromJson(
    const Json::Value& object, const std::string& name, PARAM_NECESSITY necessity,
    APIParameterValidator<Json::Value> validator) {
  return Read<Json::Value>(object, name, necessity, IsArray, AsIs, validator);
}

}  // namespace KOVA
