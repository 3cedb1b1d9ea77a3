#include "host/cli_arguments.h"

#include <unistd.h>

#include "appliance/io/read_file.h"
#include "host/json_text.h"
#include "host/value_typing.h"

namespace kova::host {
namespace {

// "--name VALUE" or "--name=VALUE"; advances `i` past what it took.
bool OptionValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 std::string* value, bool* matched, std::string* error) {
  const std::string& arg = args[*i];
  if (arg == name) {
    *matched = true;
    if (*i + 1 >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    *value = args[++*i];
  } else if (arg.compare(0, name.size() + 1, name + "=") == 0) {
    *matched = true;
    *value = arg.substr(name.size() + 1);
  } else {
    return true;
  }
  if (value->empty()) {
    *error = name + " needs a value";
    return false;
  }
  return true;
}

// The whole of FILE, or of standard input for "-".
bool ReadParamsText(const std::string& file, std::string* text) {
  using namespace kova::appliance;
  if (file == "-") return ReadToEnd(STDIN_FILENO, text).ok();
  return ReadWholeFile(file, FileKind::kAny, text).ok();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, CliOptions* out, std::string* error) {
  CliOptions options;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    }
    if (arg == "--version") {
      out->version = true;
      return true;
    }
    if (arg == "--include") {
      options.include = true;
      continue;
    }
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) break;
    bool matched = false;
    if (!OptionValue(args, &i, "--module", &options.module, &matched, error) ||
        (!matched && !OptionValue(args, &i, "--root", &options.root, &matched, error)) ||
        (!matched && !OptionValue(args, &i, "--params", &options.params_file, &matched, error)))
      return false;
    if (!matched) {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (args.size() - i < 3) {
    *error = "API, VERSION and METHOD are needed";
    return false;
  }
  options.key.api = args[i];
  if (!ParseVersion(args[i + 1], &options.key.version)) {
    *error = "VERSION must be a number, not " + args[i + 1];
    return false;
  }
  options.key.method = args[i + 2];
  for (i += 3; i < args.size(); ++i) {
    size_t equals = args[i].find('=');
    if (equals == std::string::npos || equals == 0) {
      *error = "parameters are NAME=VALUE, not " + args[i];
      return false;
    }
    options.pairs.push_back({args[i].substr(0, equals), args[i].substr(equals + 1)});
  }
  *out = std::move(options);
  return true;
}

bool BuildParams(const CliOptions& options, Json::Value* params, std::string* error) {
  Json::Value result(Json::objectValue);
  if (!options.params_file.empty()) {
    const std::string source = options.params_file == "-" ? "standard input" : options.params_file;
    std::string text;
    if (!ReadParamsText(options.params_file, &text)) {
      *error = "--params " + source + ": cannot be read";
      return false;
    }
    if (!ParseJsonText(text, &result) || !result.isObject()) {
      *error = "--params " + source + ": not a JSON object";
      return false;
    }
  }
  for (const FormPair& pair : options.pairs) result[pair.name] = TypeValue(pair.value);
  if (HoldsNul(result)) {
    *error = "a parameter holds a NUL character";
    return false;
  }
  *params = std::move(result);
  return true;
}

}  // namespace kova::host
