/*
 * Converts between test text and jsoncpp values; a literal that does not parse is recorded as a
 * failure of the current test, which then goes on with whatever value the reader left.
 */
#include "tests/module/json_literal.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace appbackup_test {

Json::Value JsonLiteral(std::string_view text) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    ADD_FAILURE() << "bad JSON literal: " << errors << "\n" << text;
  return value;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the value on a single line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace appbackup_test
