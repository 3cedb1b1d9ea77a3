// The command line of kova-webapi and the parameters it builds, in process.
#include "host/command_line/cli_arguments.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kova::host {
namespace {

using Words = std::vector<std::string>;

// Each row gives a command line and all that must be read from it. Options are taken up to the
// first word that is not one, or up to "--"; then come API, VERSION and METHOD, and what follows
// is NAME=VALUE, so "--root=x" after the method is a pair named "--root".
TEST(CliArguments, ReadsOptionsThenTheMethodAndPairs) {
  struct Case {
    const char* name;
    Words args;
    std::string module, root, params_file;
    bool include;
    std::string api;
    int version;
    std::string method;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const Case cases[] = {
      {"method alone", {"A.B", "1", "list"}, "", "", "", false, "A.B", 1, "list", {}},
      {"options as two words",
       {"--module", "m.so", "--root", "r", "--params", "-", "--include", "A", "2", "m", "a=1"},
       "m.so", "r", "-", true, "A", 2, "m", {{"a", "1"}}},
      {"options with =", {"--module=m.so", "--root=r=s", "A", "0", "m"}, "m.so", "r=s", "",
       false, "A", 0, "m", {}},
      {"a later option stands", {"--root", "a", "--root", "b", "A", "1", "m"}, "", "b", "",
       false, "A", 1, "m", {}},
      {"a value is the next word, whatever it looks like", {"--module", "--root", "--root", "-h",
       "A", "1", "m"}, "--root", "-h", "", false, "A", 1, "m", {}},
      {"-- ends the options", {"--", "--root", "1", "m"}, "", "", "", false, "--root", 1, "m",
       {}},
      {"a single dash is a word", {"-", "1", "m"}, "", "", "", false, "-", 1, "m", {}},
      {"so is a short option", {"-x", "1", "m"}, "", "", "", false, "-x", 1, "m", {}},
      {"options end at the API", {"A", "1", "m", "--root=x", "b=", "c==d"}, "", "", "", false,
       "A", 1, "m", {{"--root", "x"}, {"b", ""}, {"c", "=d"}}},
  };
  for (const Case& c : cases) {
    // Fresh options for each row, so a value left by one row cannot satisfy the next.
    CliOptions options;
    std::string error;
    // The fields are worth comparing only after a successful parse, so a refusal ends the test
    // here with its message.
    ASSERT_TRUE(ParseArguments(c.args, &options, &error)) << c.name << ": " << error;
    EXPECT_FALSE(options.help || options.version) << c.name;
    EXPECT_EQ(options.module, c.module) << c.name;
    EXPECT_EQ(options.root, c.root) << c.name;
    EXPECT_EQ(options.params_file, c.params_file) << c.name;
    EXPECT_EQ(options.include, c.include) << c.name;
    EXPECT_EQ(options.key.api, c.api) << c.name;
    EXPECT_EQ(options.key.version, c.version) << c.name;
    EXPECT_EQ(options.key.method, c.method) << c.name;
    std::vector<std::pair<std::string, std::string>> pairs;
    // The pairs are copied into the table's own type so that one comparison covers names, values,
    // count and order. A pair splits at its first "=": "c==d" gives the name "c" and the value
    // "=d".
    for (const FormPair& pair : options.pairs) pairs.emplace_back(pair.name, pair.value);
    EXPECT_EQ(pairs, c.pairs) << c.name;
  }
}

// Words are judged from left to right. "--help" before "--bogus" gives help, while "--bogus"
// before "--help" is refused, as a row of the usage error test shows. With help or version asked
// for, the missing API, VERSION and METHOD are no error.
TEST(CliArguments, HelpAndVersionWinWhereverTheRestIsWrong) {
  const struct {
    Words args;
    bool help, version;
  } cases[] = {
      {{"-h"}, true, false},
      {{"--help", "--bogus"}, true, false},
      {{"--module", "m", "--help"}, true, false},
      {{"--version", "x"}, false, true},
  };
  for (const auto& c : cases) {
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseArguments(c.args, &options, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(options.help, c.help) << c.args[0];
    EXPECT_EQ(options.version, c.version) << c.args[0];
  }
}

// The messages are compared whole. An unknown option is named only up to its "=", so "--mod=m" is
// reported as "--mod", and a bad pair is named by its position: in "a=1 s3cret" the second word is
// at fault, so the message says parameter 2 and leaves the word out.
TEST(CliArguments, AUsageErrorSaysWhatIsWrongWithoutRepeatingAValue) {
  const struct {
    Words args;
    std::string error;
  } cases[] = {
      {{"--mod", "m", "A", "1", "m"}, "unknown option --mod"},
      {{"--mod=m", "A", "1", "m"}, "unknown option --mod"},
      {{"--modules=m", "A", "1", "m"}, "unknown option --modules"},
      {{"--bogus", "A", "1", "m"}, "unknown option --bogus"},
      {{"--include=yes", "A", "1", "m"}, "--include takes no value"},
      {{"--help=yes", "A", "1", "m"}, "unknown option --help"},
      {{"--=x", "A", "1", "m"}, "unknown option --"},
      {{"--root", "r", "--bogus", "--help"}, "unknown option --bogus"},
      {{"--module"}, "--module needs a value"},
      {{"--root="}, "--root needs a value"},
      {{"--params", "", "A", "1", "m"}, "--params needs a value"},
      {{}, "API, VERSION and METHOD are needed"},
      {{"A", "1"}, "API, VERSION and METHOD are needed"},
      {{"A", "01", "m"},
       "VERSION must be a whole number written without a sign or leading zero, not 01"},
      {{"A", "+1", "m"},
       "VERSION must be a whole number written without a sign or leading zero, not +1"},
      {{"A", "1", "m", "a=1", "s3cret"}, "parameter 2 after METHOD is not NAME=VALUE"},
      {{"A", "1", "m", "=s3cret"}, "parameter 1 after METHOD is not NAME=VALUE"},
  };
  for (const auto& c : cases) {
    CliOptions options;
    // A marker value: a parser that stored its result before all checks had passed would replace
    // it with an empty module.
    options.module = "kept";
    std::string error;
    // The row without arguments has no first word to label it, and reading element 0 of an empty
    // vector is undefined.
    const std::string row = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_FALSE(ParseArguments(c.args, &options, &error)) << row;
    EXPECT_EQ(error, c.error) << row;
    EXPECT_EQ(options.module, "kept") << row << ": a refused command line leaves the output alone";
  }
}

// BuildParams reads the file's object first and then sets the pairs over it, so the pair b=2
// replaces the file's "x". A pair's value that is valid JSON keeps its type, as 5 becomes a
// number, while a plain x becomes a string.
TEST(CliArguments, ParamsFileThenPairs) {
  kova::testing::TempDir dir;
  const std::string object = dir.Write("object.json", R"({"a": 1, "b": "x", "c": [true]})");
  const std::string control = dir.Write("control.json", "{\n  \"pwd\": \"s3cret\x01\"\n}");
  // The raw literal keeps the backslash, so the file holds the six characters of the escape. They
  // fill columns 14 to 19, and the error is placed at column 20, where the second half of the pair
  // would have to begin.
  const std::string surrogate = dir.Write("surrogate.json", R"({"notes": "no\ud800tes"})");
  const std::string array = dir.Write("array.json", "[1]");
  // The file itself has no NUL byte; the NUL appears once the escape is parsed, so it has to be
  // looked for in the parsed values.
  const std::string nul = dir.Write("nul.json", R"({"a": "\u0000"})");
  const struct {
    const char* name;
    std::string file;
    std::vector<FormPair> pairs;
    std::string params;  // the object built, or empty for a refusal
    std::string error;   // the refusal's beginning,
    std::string what;    // words it holds
    std::string where;   // and the place it ends with
  } cases[] = {
      {"pairs alone", "", {{"n", "5"}, {"s", "x"}}, R"({"n":5,"s":"x"})", "", "", ""},
      {"pairs after the file", object, {{"b", "2"}}, R"({"a":1,"b":2,"c":[true]})", "", "", ""},
      {"a raw control character", control, {}, "", "--params " + control + ": not valid JSON: ",
       "control character", "line 2, column 17"},
      {"a lone surrogate", surrogate, {}, "", "--params " + surrogate + ": not valid JSON: ",
       "surrogate", "line 1, column 20"},
      {"not an object", array, {}, "", "--params " + array + ": not a JSON object", "", ""},
      {"missing", dir.path() + "/missing.json", {}, "",
       "--params " + dir.path() + "/missing.json: cannot be read", "", ""},
      {"NUL in the file", nul, {}, "", "a parameter holds a NUL character", "", ""},
      {"NUL in a pair", "", {{"a", "\"\\u0000\""}}, "", "a parameter holds a NUL character",
       "", ""},
  };
  for (const auto& c : cases) {
    CliOptions options;
    options.params_file = c.file;
    options.pairs = c.pairs;
    // The number 7 is a marker that a refusal must leave in place.
    Json::Value params(7);
    std::string error;
    const bool built = BuildParams(options, &params, &error);
    if (c.params.empty()) {
      EXPECT_FALSE(built) << c.name;
      EXPECT_EQ(params, Json::Value(7)) << c.name;
      // Only the beginning is compared, since the parser's own words follow it. An empty `what` is
      // found in any text, so rows without one pass the next check.
      EXPECT_EQ(error.compare(0, c.error.size(), c.error), 0) << c.name << ": " << error;
      EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
      const std::string tail = c.where.empty() ? "" : " at " + c.where;
      // The size is tested first because the subtraction is unsigned: with a shorter error it
      // would wrap round and compare would throw.
      EXPECT_TRUE(error.size() >= tail.size() &&
                  error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
          << c.name << ": " << error;
      // The control character row has this word right before the bad byte, so a message quoting
      // the text around the error would show it.
      EXPECT_EQ(error.find("s3cret"), std::string::npos) << c.name << ": " << error;
    } else {
      ASSERT_TRUE(built) << c.name << ": " << error;
      Json::StreamWriterBuilder writer;
      // Without indentation the object is written on one line, with its names in sorted order,
      // which makes it comparable as text.
      writer["indentation"] = "";
      EXPECT_EQ(Json::writeString(writer, params), c.params) << c.name;
    }
  }
}

}  // namespace
}  // namespace kova::host
