// Turning a CGI request into the method it names and its parameters. Pure: no I/O, and any
// bytes are acceptable input, so a fuzzer can drive it directly.
#pragma once

#include <cstddef>
#include <string>

#include <json/json.h>

#include "host/core/method_key.h"

namespace kova::host {

// Largest request body accepted; a larger one is answered 413.
constexpr size_t kMaxBodyBytes = 1024 * 1024;

// The request as the web server handed it over.
struct CgiInput {
  std::string request_method;       // REQUEST_METHOD
  std::string query_string;         // QUERY_STRING
  std::string content_type;         // CONTENT_TYPE
  bool has_content_length = false;  // CONTENT_LENGTH is set
  std::string content_length;       // CONTENT_LENGTH as given
  std::string body;                 // the bytes that arrived on standard input
  bool body_overrun = false;        // more bytes arrived than CONTENT_LENGTH announced
  bool late = false;                // the request did not arrive within the read time limit
};

// What CONTENT_LENGTH announces, read in one place for the body readers and the parser.
struct ContentLength {
  enum class Kind {
    kNone,        // not set, or empty: no body announced
    kLength,      // `bytes`, at most kMaxBodyBytes
    kNotANumber,  // anything but digits (a sign, spaces, letters)
    kTooLarge,    // digits for more than kMaxBodyBytes
  };
  Kind kind = Kind::kNone;
  size_t bytes = 0;
};
ContentLength ReadContentLength(const CgiInput& input);

struct ParsedRequest {
  MethodKey key;
  Json::Value params{Json::objectValue};  // every parameter but api, version and method
};

// Why a request is refused: the HTTP status (400, 405, 408, 413, 415) and a reason for the log.
// The reason never quotes a parameter value.
struct HttpError {
  int status = 0;
  std::string reason;
};

// Reads api, version and method and the parameters from the query string and the body
// (application/x-www-form-urlencoded or a JSON object); a later parameter of the same name
// replaces an earlier one, the body coming after the query string. Query and form values are
// typed like command-line values (TypeValue); a JSON body's members are taken as they are.
// False, with `*error` filled, for a request that came too late (408), a request method
// other than GET and POST (405), a body
// over kMaxBodyBytes (413), a body of another type (415) or a malformed request (400):
// bad percent-encoding, a body that is not a JSON object, a Content-Length that does not
// match the body, a body on a GET, "mysql_pwd" in the query string, a NUL character in a
// name or a string, a missing api or method, or a version that is not a number.
bool ParseCgiRequest(const CgiInput& input, ParsedRequest* out, HttpError* error);

}  // namespace kova::host
