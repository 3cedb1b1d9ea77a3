// The type of a parameter value given as text, on the command line or in a form.
#pragma once

#include <string>

#include <json/json.h>

namespace kova::host {

// JSON when the whole text is one JSON text ("5" the number 5, "\"5\"" the string "5",
// "[...]" an array), otherwise the text itself as a string ("app_root", and "" for an empty
// value, which is present).
Json::Value TypeValue(const std::string& text);

}  // namespace kova::host
