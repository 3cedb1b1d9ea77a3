// JSON literals in tests: expected trees and request parameters written as text.
#pragma once

#include <string_view>

#include <json/json.h>

namespace appbackup_test {

// Parses `text` strictly; a literal that does not parse fails the current test.
Json::Value JsonLiteral(std::string_view text);

// Compact text of a value, for failure messages.
std::string JsonText(const Json::Value& value);

}  // namespace appbackup_test
