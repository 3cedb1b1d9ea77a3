// Fuzzes the host's reading of a CGI request: request method, Content-Type, Content-Length,
// query string and body, as the web server hands them over.
//
// Input, as text: the request method, the Content-Type and the Content-Length each on a line
// of its own, then the query string on a line, then the body (all the remaining bytes). A
// Content-Length line of "-" leaves it unset and "=" makes it the body's true length; a
// method line ending in "+" marks the body as longer than announced.
//
// An accepted request must name an API and a method, carry no NUL and no password from the
// URL, and make an answer that is valid JSON; a refused one must get one of the statuses the
// host answers with.
#include <stdint.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "fuzz/finding.h"
#include "host/envelope.h"
#include "host/form_encoding.h"
#include "host/json_text.h"
#include "host/request_parsing.h"

namespace {

using kova::host::CgiInput;

using kova::fuzz::Require;

// Takes the text up to the next '\n' (or the end) off the front of `rest`.
std::string TakeLine(std::string* rest) {
  size_t end = rest->find('\n');
  std::string line = rest->substr(0, end);
  rest->erase(0, end == std::string::npos ? rest->size() : end + 1);
  return line;
}

CgiInput DecodeInput(const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  CgiInput input;
  input.request_method = TakeLine(&rest);
  if (!input.request_method.empty() && input.request_method.back() == '+') {
    input.request_method.pop_back();
    input.body_overrun = true;
  }
  input.content_type = TakeLine(&rest);
  std::string length = TakeLine(&rest);
  input.query_string = TakeLine(&rest);
  input.body = rest;
  if (length == "=") length = std::to_string(input.body.size());
  input.has_content_length = length != "-";
  if (input.has_content_length) input.content_length = length;
  return input;
}

bool QueryNamesPassword(const std::string& query) {
  std::vector<kova::host::FormPair> pairs;
  std::string reason;
  if (!kova::host::DecodeForm(query, &pairs, &reason)) return false;
  for (const auto& pair : pairs)
    if (pair.name == "mysql_pwd") return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CgiInput input = DecodeInput(data, size);
  kova::host::ParsedRequest request;
  kova::host::HttpError error;
  if (!kova::host::ParseCgiRequest(input, &request, &error)) {
    const int s = error.status;
    Require(s == 400 || s == 405 || s == 413 || s == 415, "a refusal with an unexpected status");
    Require(!error.reason.empty(), "a refusal without a reason");
    return 0;
  }
  Require(!request.key.api.empty() && !request.key.method.empty(), "accepted without a name");
  Require(request.params.isObject(), "parameters that are not an object");
  for (const char* name : {"api", "version", "method"})
    Require(!request.params.isMember(name), "a naming member left among the parameters");
  Require(!kova::host::HoldsNul(request.params), "a NUL character got through");
  Require(!QueryNamesPassword(input.query_string), "a password from the URL got through");
  Require(input.request_method == "GET" || input.request_method == "POST",
          "accepted another request method");
  Require(input.body.size() <= kova::host::kMaxBodyBytes, "accepted a body over the limit");

  // Whatever was accepted can go back to the client inside an answer. One member at a time,
  // so that the envelope's own level stays within the reader's nesting limit.
  for (const std::string& name : request.params.getMemberNames()) {
    Json::Value echoed;
    Require(kova::host::ParseJsonText(kova::host::SuccessAnswer(request.params[name]).body,
                                      &echoed),
            "an answer holding a parameter is not valid JSON");
  }
  return 0;
}
