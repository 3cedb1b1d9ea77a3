#include "host/command_line/cli_arguments.h"

#include <unistd.h>

#include "appliance/io/read_file.h"
#include "host/core/json_text.h"
#include "host/core/value_typing.h"

namespace kova::host {
namespace {

enum class Option { kModule, kRoot, kParams, kInclude, kHelp, kVersion };

struct OptionName {
  const char* name;
  Option option;
  bool takes_value;
};

const OptionName kOptions[] = {
    {"--module", Option::kModule, true},    {"--root", Option::kRoot, true},
    {"--params", Option::kParams, true},    {"--include", Option::kInclude, false},
    {"--help", Option::kHelp, false},       {"--version", Option::kVersion, false},
};

// Only a whole name is an option: no abbreviation ("--mod").
const OptionName* FindOption(const std::string& name) {
  for (const OptionName& known : kOptions)
    if (name == known.name) return &known;
  return nullptr;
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
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.compare(0, 2, "--") != 0) {
      // A word with one dash is no cluster of short options: "-h" asks for help, and any
      // other ("-", "-x"), like a word without a dash, is the first word after the options.
      if (word == "-h") {
        out->help = true;
        return true;
      }
      break;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionName* known = FindOption(name);
    const bool given_value = equals != std::string::npos;
    if (known == nullptr || (!known->takes_value && given_value)) {
      // "--help=x" and "--version=x" are no options; "--include=x" is said more plainly.
      const bool include = known != nullptr && known->option == Option::kInclude;
      *error = include ? name + " takes no value" : "unknown option " + name;
      return false;
    }
    std::string value;
    if (known->takes_value) {
      // The value follows "=", or is the next word, whatever it looks like.
      if (given_value) {
        value = word.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) {
        *error = name + " needs a value";
        return false;
      }
    }
    switch (known->option) {
      case Option::kHelp: out->help = true; return true;
      case Option::kVersion: out->version = true; return true;
      case Option::kInclude: options.include = true; break;
      case Option::kModule: options.module = value; break;
      case Option::kRoot: options.root = value; break;
      case Option::kParams: options.params_file = value; break;
    }
  }

  if (args.size() - i < 3) {
    *error = "API, VERSION and METHOD are needed";
    return false;
  }
  options.key.api = args[i];
  if (!ParseVersion(args[i + 1], &options.key.version)) {
    *error = "VERSION must be a whole number written without a sign or leading zero, not " +
             args[i + 1];
    return false;
  }
  options.key.method = args[i + 2];
  for (size_t first = i + 3, j = first; j < args.size(); ++j) {
    size_t equals = args[j].find('=');
    if (equals == std::string::npos || equals == 0) {
      // The value is not repeated: a stray word may be a secret typed in the wrong place.
      *error = "parameter " + std::to_string(j - first + 1) + " after METHOD is not NAME=VALUE";
      return false;
    }
    options.pairs.push_back({args[j].substr(0, equals), args[j].substr(equals + 1)});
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
    std::string why;
    if (!ParseJsonText(text, &result, DuplicateMembers::kLastStands, &why)) {
      *error = "--params " + source + ": not valid JSON: " + why;
      return false;
    }
    if (!result.isObject()) {
      *error = "--params " + source + ": not a JSON object";
      return false;
    }
  }
  for (const FormPair& pair : options.pairs) result[pair.name] = TypeValue(pair.value);
  if (NulInValue(result)) {
    *error = "a parameter holds a NUL character";
    return false;
  }
  *params = std::move(result);
  return true;
}

}  // namespace kova::host
