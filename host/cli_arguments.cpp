#include "host/cli_arguments.h"

#include <getopt.h>
#include <unistd.h>

#include <cstring>

#include "appliance/io/read_file.h"
#include "host/json_text.h"
#include "host/value_typing.h"

namespace kova::host {
namespace {

enum Option { kModule = 1, kRoot, kParams, kInclude, kHelp, kVersion };

const struct option kOptions[] = {
    {"module", required_argument, nullptr, kModule},
    {"root", required_argument, nullptr, kRoot},
    {"params", required_argument, nullptr, kParams},
    {"include", no_argument, nullptr, kInclude},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// getopt_long also takes a unique abbreviation ("--mod"); this command line takes only the
// whole name, alone or before "=".
bool WholeName(const std::string& arg, const char* name) {
  const std::string option = std::string("--") + name;
  return arg.compare(0, option.size(), option) == 0 &&
         (arg.size() == option.size() || arg[option.size()] == '=');
}

// The whole of FILE, or of standard input for "-".
bool ReadParamsText(const std::string& file, std::string* text) {
  using namespace kova::appliance;
  if (file == "-") return ReadToEnd(STDIN_FILENO, text).ok();
  return ReadWholeFile(file, FileKind::kAny, text).ok();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, CliOptions* out, std::string* error) {
  // getopt_long wants a writable argv with the program's name first.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back("kova-webapi");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CliOptions options;
  opterr = 0;  // the messages are this program's own
  optind = 0;  // a fresh scan, also when called again
  // The word getopt_long looks at next (optind is 0 before its first call).
  auto next = [] { return optind == 0 ? 1 : optind; };
  while (true) {
    // A word with one dash is no cluster of short options here: "-h" asks for help, and any
    // other ("-", "-x") is the first word after the options.
    const char* word = next() < argc ? argv[next()] : nullptr;
    if (word != nullptr && word[0] == '-' && word[1] != '-') {
      if (std::strcmp(word, "-h") == 0) {
        out->help = true;
        return true;
      }
      break;
    }
    int index = -1;
    // "+": options end at the first word that is not one; ":": a missing value is told apart.
    const int c = getopt_long(argc, argv.data(), "+:", kOptions, &index);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      // A word that is no option, a value given to --include, or an option without its value.
      const std::string given = argv[optind - 1];
      const std::string name = given.substr(0, given.find('='));
      if (c == ':' || name == "--include") {
        for (const struct option& known : kOptions)
          if (known.name != nullptr && name == std::string("--") + known.name)
            *error = name + (c == ':' ? " needs a value" : " takes no value");
      }
      if (error->empty()) *error = "unknown option " + name;
      return false;
    }
    // The word that named the option: before its value when that came as the next word.
    const bool separate = optarg != nullptr && optarg == argv[optind - 1];
    const std::string given = argv[optind - (separate ? 2 : 1)];
    if (index >= 0 && !WholeName(given, kOptions[index].name)) {
      *error = "unknown option " + given.substr(0, given.find('='));
      return false;
    }
    if (optarg != nullptr && *optarg == '\0') {
      *error = std::string("--") + kOptions[index].name + " needs a value";
      return false;
    }
    switch (c) {
      case kHelp: out->help = true; return true;
      case kVersion: out->version = true; return true;
      case kInclude: options.include = true; break;
      case kModule: options.module = optarg; break;
      case kRoot: options.root = optarg; break;
      case kParams: options.params_file = optarg; break;
    }
  }

  size_t i = static_cast<size_t>(next() - 1);  // args[i] is argv[next()]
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
