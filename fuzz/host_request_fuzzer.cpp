// Fuzzes the host's reading of a CGI request: request method, Content-Type, Content-Length,
// query string and body, as the web server hands them over.
//
// Input, as text: see DecodeCgiInputText.
//
// An accepted request must name an API and a method, carry no NUL and no password from the
// URL, and make an answer that is valid JSON; a refused one must get one of the statuses the
// host answers with.
#include <stdint.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "fuzz/cgi_input_text.h"
#include "fuzz/finding.h"
#include "host/core/form_encoding.h"
#include "host/core/json_text.h"
#include "host/core/request_parsing.h"
#include "platform/api_response.h"

namespace {

using kova::host::CgiInput;

using kova::fuzz::Require;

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
  const CgiInput input = kova::fuzz::DecodeCgiInputText(data, size);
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
  Require(!kova::host::NulInValue(request.params), "a NUL character got through");
  Require(!QueryNamesPassword(input.query_string), "a password from the URL got through");
  Require(input.request_method == "GET" || input.request_method == "POST",
          "accepted another request method");
  Require(input.body.size() <= kova::host::kMaxBodyBytes, "accepted a body over the limit");

  // Whatever was accepted can go back to the client inside an answer. One member at a time,
  // so that the envelope's own level stays within the reader's nesting limit.
  for (const std::string& name : request.params.getMemberNames()) {
    KOVA::APIResponse response;
    response.SetSuccess(request.params[name]);
    Json::Value echoed;
    Require(kova::host::ParseJsonText(response.Envelope(), &echoed),
            "an answer holding a parameter is not valid JSON");
  }
  return 0;
}
