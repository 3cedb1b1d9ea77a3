/*
 * Splits a fuzz input into the fields of a CGI request. Every input decodes: once the text runs
 * out, the remaining fields are taken as empty.
 */
#include "fuzz/cgi_input_text.h"

#include <string>

namespace kova::fuzz {
namespace {

// Takes the text up to the next '\n' (or the end) off the front of `rest`.
std::string TakeLine(std::string* rest) {
  size_t end = rest->find('\n');
  std::string line = rest->substr(0, end);
  rest->erase(0, end == std::string::npos ? rest->size() : end + 1);
  return line;
}

}  // namespace

host::CgiInput DecodeCgiInputText(const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  host::CgiInput input;
  input.request_method = TakeLine(&rest);
  if (!input.request_method.empty() && input.request_method.back() == '+') {
    input.request_method.pop_back();
    input.body_overrun = true;
  }
  input.content_type = TakeLine(&rest);
  std::string length = TakeLine(&rest);
  input.query_string = TakeLine(&rest);
  input.body = rest;
  // Resolved only now because the body has to be known: "=" with a 5-byte body becomes "5". An
  // empty line still counts as a set, empty length.
  if (length == "=") length = std::to_string(input.body.size());
  input.has_content_length = length != "-";
  if (input.has_content_length) input.content_length = length;
  return input;
}

}  // namespace kova::fuzz
