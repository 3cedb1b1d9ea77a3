// The command line of kova-webapi.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "host/core/form_encoding.h"
#include "host/core/method_key.h"

namespace kova::host {

struct CliOptions {
  bool help = false;
  bool version = false;
  std::string module;       // empty: DefaultModulePath()
  std::string root;         // empty: no appliance root
  std::string params_file;  // empty: none; "-": standard input
  bool include = false;     // CGI header lines before the body
  MethodKey key;
  std::vector<FormPair> pairs;  // NAME=VALUE, in order
};

// Options first (`--module FILE` or `--module=FILE`, likewise --root and --params;
// --include; --help; --version), then API VERSION METHOD and NAME=VALUE pairs; "--" ends the
// options. False, with a one-line reason, on a usage error.
bool ParseArguments(const std::vector<std::string>& args, CliOptions* out, std::string* error);

// The request's parameters: the --params object first (a file, or standard input for "-"),
// then every NAME=VALUE typed with TypeValue, a later name replacing an earlier one.
// False, with a reason, when the file cannot be read or is not a JSON object, or a name or
// string holds a NUL character.
bool BuildParams(const CliOptions& options, Json::Value* params, std::string* error);

}  // namespace kova::host
