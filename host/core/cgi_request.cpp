/*
 * Turns the raw CGI input into a method key and a JSON object of parameters, or into an HTTP
 * status with a reason. ParseCgiRequest checks lateness, request method and body length first,
 * then merges the query string and the body into one object, and last takes api, version and
 * method out of it. Each helper returns false through Refuse, and the first refusal ends the
 * parse.
 */
#include "host/core/request_parsing.h"

#include <cctype>
#include <vector>

#include "host/core/decimal_digits.h"
#include "host/core/form_encoding.h"
#include "host/core/json_text.h"
#include "host/core/value_typing.h"

namespace kova::host {
namespace {

// The password of the database pre-check; it must never be part of a URL, which servers and
// browsers keep in logs and histories.
constexpr const char* kPasswordParameter = "mysql_pwd";

bool Refuse(HttpError* error, int status, const std::string& reason) {
  error->status = status;
  error->reason = reason;
  return false;
}

// "Application/JSON; charset=utf-8" -> "application/json".
std::string MediaType(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  size_t first = type.find_first_not_of(" \t");
  size_t last = type.find_last_not_of(" \t");
  // Nothing but blanks, or nothing at all: substr would throw on npos, so the empty type is
  // returned and matches no known one.
  if (first == std::string::npos) return std::string();
  type = type.substr(first, last - first + 1);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

bool AddFormPairs(const std::string& text, bool from_url, Json::Value* params, HttpError* error) {
  std::vector<FormPair> pairs;
  std::string reason;
  if (!DecodeForm(text, &pairs, &reason))
    return Refuse(error, 400, (from_url ? "query string: " : "form body: ") + reason);
  for (FormPair& pair : pairs) {
    // Tested on the decoded name, so an escaped spelling in the URL is caught too. A form body may
    // carry the same name.
    if (from_url && pair.name == kPasswordParameter)
      return Refuse(error, 400, "the database password must travel in a POST body");
    (*params)[pair.name] = TypeValue(pair.value);
  }
  return true;
}

// Members are copied one by one over those of the query string: ?node=1 with the body {"node":2}
// gives 2, and other query parameters stay. Values keep their JSON type; unlike form values they
// do not go through TypeValue, so "5" stays a string.
bool AddJsonBody(const std::string& body, Json::Value* params, HttpError* error) {
  Json::Value root;
  std::string why;
  if (!ParseJsonText(body, &root, DuplicateMembers::kLastStands, &why))
    return Refuse(error, 400, "the body is not valid JSON: " + why);
  if (!root.isObject()) return Refuse(error, 400, "the body is not a JSON object");
  for (const std::string& name : root.getMemberNames()) (*params)[name] = root[name];
  return true;
}

// Removes the member, so the handler's parameters no longer hold it. Query values are already
// typed: api=5 is a number by now and is refused as not a name.
bool TakeName(Json::Value* params, const char* member, std::string* out, HttpError* error) {
  Json::Value value;
  if (!params->removeMember(member, &value)) return Refuse(error, 400, std::string("no ") + member);
  if (!value.isString() || value.asString().empty())
    return Refuse(error, 400, std::string(member) + " is not a name");
  *out = value.asString();
  return true;
}

bool TakeVersion(Json::Value* params, int* out, HttpError* error) {
  Json::Value value;
  if (!params->removeMember("version", &value)) return Refuse(error, 400, "no version");
  // The same rule as on the command line: a JSON integer that is not negative, or a string
  // of its digits. A number in a query string is typed as JSON, so "version=01" (no JSON
  // number) is the string "01" and refused like "1.0" or "-1".
  bool integer = value.type() == Json::intValue || value.type() == Json::uintValue;
  // The stored type is tested as well because JsonCpp's isInt also accepts a real such as 1.0. An
  // integer beyond int, such as 2147483648, fails isInt, is no string either, and ends in the 400
  // below.
  if (integer && value.isInt() && value.asInt() >= 0) {
    *out = value.asInt();
    return true;
  }
  if (value.isString() && ParseVersion(value.asString(), out)) return true;
  return Refuse(error, 400, "version is not a whole number written as digits");
}

// A too large announced length must be answered before the sizes are compared: ReadCgiInput leaves
// such a body unread, and the comparison would turn the 413 into a 400. An announced 5 with 3
// bytes received is a mismatch, as are waiting bytes beyond the 5.
bool CheckBodyLength(const CgiInput& input, HttpError* error) {
  const ContentLength length = ReadContentLength(input);
  switch (length.kind) {
    case ContentLength::Kind::kNotANumber:
      return Refuse(error, 400, "Content-Length is not a number");
    case ContentLength::Kind::kTooLarge:
      return Refuse(error, 413, "the body is too large");
    case ContentLength::Kind::kNone:
    case ContentLength::Kind::kLength:
      break;
  }
  if (input.body.size() > kMaxBodyBytes) return Refuse(error, 413, "the body is too large");
  if (input.body.size() != length.bytes || input.body_overrun)
    return Refuse(error, 400, "the body does not match Content-Length");
  return true;
}

}  // namespace

ContentLength ReadContentLength(const CgiInput& input) {
  using Kind = ContentLength::Kind;
  if (!input.has_content_length || input.content_length.empty()) return {};
  size_t length = 0;
  switch (ReadDigits(input.content_length, kMaxBodyBytes, &length)) {
    case DigitsRead::kNumber: return {Kind::kLength, length};
    case DigitsRead::kNotDigits: return {Kind::kNotANumber, 0};
    case DigitsRead::kTooLarge: break;
  }
  return {Kind::kTooLarge, 0};
}

// `out` is written only on success; a refusal leaves it as it was.
bool ParseCgiRequest(const CgiInput& input, ParsedRequest* out, HttpError* error) {
  if (input.late) return Refuse(error, 408, "the request was not received in time");
  const bool post = input.request_method == "POST";
  if (!post && input.request_method != "GET")
    return Refuse(error, 405, "request method not allowed");
  if (!CheckBodyLength(input, error)) return false;
  if (!post && !input.body.empty()) return Refuse(error, 400, "a GET request with a body");

  ParsedRequest request;
  if (!AddFormPairs(input.query_string, true, &request.params, error)) return false;
  // The content type matters only when there is a body, so an empty POST needs none.
  if (!input.body.empty()) {
    const std::string type = MediaType(input.content_type);
    if (type == "application/x-www-form-urlencoded") {
      if (!AddFormPairs(input.body, false, &request.params, error)) return false;
    } else if (type == "application/json") {
      if (!AddJsonBody(input.body, &request.params, error)) return false;
    } else {
      return Refuse(error, 415, "the body is neither a form nor JSON");
    }
  }
  // Runs after both sources are merged and before the names are taken out, so api and method are
  // covered too.
  if (NulInValue(request.params)) return Refuse(error, 400, "a NUL character in a parameter");
  if (!TakeName(&request.params, "api", &request.key.api, error) ||
      !TakeVersion(&request.params, &request.key.version, error) ||
      !TakeName(&request.params, "method", &request.key.method, error))
    return false;
  *out = std::move(request);
  return true;
}

}  // namespace kova::host
