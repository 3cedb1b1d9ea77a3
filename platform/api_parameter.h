// Typed request parameters of the web-API host framework.
#pragma once

#include <string>

#include <json/json.h>

namespace KOVA {

// Necessity of a parameter read from a JSON object (the static readers).
enum PARAM_NECESSITY { PARAM_REQUIRED = 0, PARAM_OPTIONAL = 1 };

// Extra test a reader may apply to a value of the right type; callers pass null.
template <typename T>
using APIParameterValidator = bool (*)(const T&);

// One parameter as a typed reader saw it: present or not, acceptable or not, and its value.
template <typename T>
class APIParameter {
 public:
  APIParameter() = default;
  APIParameter(bool is_set, bool is_invalid, T value)
      : set_(is_set), invalid_(is_invalid), value_(std::move(value)) {}

  // A required parameter that is absent, or a present one of the wrong type.
  bool IsInvalid() const { return invalid_; }
  bool IsSet() const { return set_; }
  const T& Get() const { return value_; }
  // The value that stands for an absent optional parameter.
  void SetDefault(const T& value) {
    if (!set_) value_ = value;
  }

 private:
  bool set_ = false;
  bool invalid_ = false;
  T value_{};
};

template <typename T>
class APIParameterFactoryBasicImpl;

// Reads one string member of a JSON object.
template <>
class APIParameterFactoryBasicImpl<std::string> {
 public:
  static APIParameter<std::string> FromJson(const Json::Value& object, const std::string& name,
                                            PARAM_NECESSITY necessity,
                                            APIParameterValidator<std::string> validator);
};

// Reads one array member of a JSON object.
class APIParameterFactory {
 public:
  static APIParameter<Json::Value> ArrayFromJson(const Json::Value& object,
                                                 const std::string& name,
                                                 PARAM_NECESSITY necessity,
                                                 APIParameterValidator<Json::Value> validator);
};

}  // namespace KOVA
