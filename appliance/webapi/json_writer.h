// Writing JSON text: the bytes of the JSON library's compact writer (StreamWriterBuilder with
// an empty indentation), made without its stream and its copies of every member name, which
// cost a persistent host more than the rest of a small answer. The response writes what a
// handler hands it with this at once (api_response.cpp).
#pragma once

#include <string>

#include <json/json.h>

namespace kova::webapi {

// Appends `value` as compact JSON text to `*out`.
void AppendCompactJson(const Json::Value& value, std::string* out);

}  // namespace kova::webapi
