/*
 * Feeds JSON texts to ParseState and checks the appliance state or the error that comes out.
 * LoadState does the parsing for the tests, so what fails in them is the meaning of the members
 * and not the JSON grammar. One test reads a full file, one an empty object, and a table goes
 * through bad files, where the message must name the member at fault and the state must stay as it
 * was.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "appliance/state/appliance_state.h"

namespace {

using kova::appliance::State;

// The "appliance.json" format through ParseState; the text is valid JSON in every case here
// (reading the file, and its grammar, are the host's: tests/host/command_line_test.py).
bool LoadState(const std::string& text, State* state, std::string* error) {
  Json::Value json;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, &errors)) << text;
  // The file name passed here is just the label that messages start with; nothing is opened.
  return kova::appliance::ParseState(json, "appliance.json", state, error);
}

TEST(StateFile, ReadsEveryMember) {
  // The numbers differ from the defaults, -1, 0 and 2 against 0, 1 and 0, so a member that is
  // skipped shows up. The third application has nothing but a name and so tests the defaults for
  // the rest.
  const std::string text = R"({
    "apps": [{"name": "photo", "installed": true, "backup": true, "shares": ["photo", "web"]},
             {"name": "notes", "installed": false, "backup": false},
             {"name": "mysql"}],
    "shares": ["photo", "web"],
    "mysql": {"volume_check": -1, "password_hash": "$6$abc$def"},
    "surveillance": {"version_check": 0},
    "faults": {"alloc_fail_at": 2, "app_list": true, "app_share_get": ["notes"],
               "share_test": ["web"], "replace_on_fill": true, "app_list_null": true,
               "app_share_get_null": ["photo"]}
  })";
  State state;
  std::string error;
  // Stops on failure, because the checks below index into apps.
  ASSERT_TRUE(LoadState(text, &state, &error)) << error;
  ASSERT_EQ(state.apps.size(), 3u);
  EXPECT_EQ(state.apps[0].name, "photo");
  EXPECT_EQ(state.apps[0].shares, (std::vector<std::string>{"photo", "web"}));
  EXPECT_FALSE(state.apps[1].installed);
  EXPECT_FALSE(state.apps[1].backup);
  EXPECT_TRUE(state.apps[2].installed);  // defaults
  EXPECT_TRUE(state.apps[2].backup);
  EXPECT_TRUE(state.apps[2].shares.empty());
  EXPECT_EQ(state.shares, (kova::appliance::Names{"photo", "web"}));
  EXPECT_EQ(state.mysql_volume_check, -1);
  EXPECT_EQ(state.mysql_password_hash, "$6$abc$def");
  EXPECT_EQ(state.surveillance_version_check, 0);
  EXPECT_EQ(state.faults.alloc_fail_at, 2);
  EXPECT_TRUE(state.faults.app_list);
  EXPECT_EQ(state.faults.app_share_get, (kova::appliance::Names{"notes"}));
  EXPECT_EQ(state.faults.share_test, (kova::appliance::Names{"web"}));
  EXPECT_TRUE(state.faults.replace_on_fill);
  EXPECT_TRUE(state.faults.app_list_null);
  EXPECT_EQ(state.faults.app_share_get_null, (kova::appliance::Names{"photo"}));
}

TEST(StateFile, EmptyObjectIsTheDefaultAppliance) {
  State state;
  // An entry from before must be gone afterwards: parsing replaces the state and does not merge
  // into it.
  state.apps.push_back({"left over", true, true, {}});
  std::string error;
  ASSERT_TRUE(LoadState("{}", &state, &error)) << error;
  EXPECT_TRUE(state.apps.empty());
  EXPECT_EQ(state.mysql_volume_check, 0);
  // The one default here that is not zero, so a state merely filled with zeros would fail.
  EXPECT_EQ(state.surveillance_version_check, 1);
  EXPECT_EQ(state.faults.alloc_fail_at, 0);
}

struct BadFile {
  std::string text;
  // Compared as the start of the message, so the real one may go on after it.
  const char* message;  // after "appliance.json: "
};

// Unknown members are errors, so a misspelt "instaled" cannot quietly leave the default in force.
// Places count from 0: "apps[1]" is the second entry. For a list of strings the message names the
// list and not the element that is wrong. Types are strict: 1 is no boolean, true is no integer,
// and 2.0 is refused for alloc_fail_at although its value is whole. 4294967296 is 2^32, which cut
// down to 32 bits would pass as 0, so it has to be refused by range.
const BadFile kBadFiles[] = {
    {"[]", "expected an object at the top level"},
    {"null", "expected an object at the top level"},
    {R"({"app": []})", "app: unknown member"},
    {R"({"apps": {}})", "apps: expected an array of objects"},
    {R"({"apps": [{"name": "a"}, "b"]})", "apps[1]: expected an object"},
    {R"({"apps": [{"installed": true}]})", "apps[0].name: missing"},
    {R"({"apps": [{"name": 5}]})", "apps[0].name: expected a string"},
    {R"({"apps": [{"name": "a", "instaled": true}]})", "apps[0].instaled: unknown member"},
    {R"({"apps": [{"name": "a", "installed": "yes"}]})",
     "apps[0].installed: expected true or false"},
    {R"({"apps": [{"name": "a", "backup": 1}]})", "apps[0].backup: expected true or false"},
    {R"({"apps": [{"name": "a"}, {"name": "b", "shares": ["x", 1]}]})",
     "apps[1].shares: expected an array of strings"},
    {R"({"apps": [{"name": "a", "shares": "x"}]})", "apps[0].shares: expected an array of strings"},
    {R"({"shares": ["a", null]})", "shares: expected an array of strings"},
    {R"({"shares": {"a": true}})", "shares: expected an array of strings"},
    {R"({"mysql": []})", "mysql: expected an object"},
    {R"({"mysql": {"volume_check": 1.5}})", "mysql.volume_check: expected an integer"},
    {R"({"mysql": {"volume_check": "0"}})", "mysql.volume_check: expected an integer"},
    {R"({"mysql": {"volume_check": 4294967296}})", "mysql.volume_check: expected an integer"},
    {R"({"mysql": {"password_hash": 5}})", "mysql.password_hash: expected a string"},
    {R"({"mysql": {"password": "x"}})", "mysql.password: unknown member"},
    {R"({"surveillance": {"version_check": true}})",
     "surveillance.version_check: expected an integer"},
    {R"({"surveillance": {"version": 1}})", "surveillance.version: unknown member"},
    {R"({"faults": 1})", "faults: expected an object"},
    {R"({"faults": {"alloc_fail_at": -1}})",
     "faults.alloc_fail_at: expected a non-negative integer"},
    {R"({"faults": {"alloc_fail_at": 2.0}})",
     "faults.alloc_fail_at: expected a non-negative integer"},
    {R"({"faults": {"app_list": "true"}})", "faults.app_list: expected true or false"},
    {R"({"faults": {"app_share_get": "notes"}})",
     "faults.app_share_get: expected an array of strings"},
    {R"({"faults": {"share_test": [["web"]]}})", "faults.share_test: expected an array of strings"},
    {R"({"faults": {"replace_on_fill": null}})", "faults.replace_on_fill: expected true or false"},
    {R"({"faults": {"share_tests": []}})", "faults.share_tests: unknown member"},
};

TEST(StateFile, BadFileIsAnErrorNamingFileAndMember) {
  for (const BadFile& bad : kBadFiles) {
    State state;
    // 77 is neither the default nor a value in the table, so finding it again shows that the
    // failed parse left this member alone, even where earlier parts of the text were sound.
    state.mysql_volume_check = 77;
    std::string error;
    EXPECT_FALSE(LoadState(bad.text, &state, &error)) << bad.text.substr(0, 60);
    // rfind with position 0 can match at the start and nowhere else, so a result of 0 means that
    // the error begins with the expected text; a mismatch gives npos.
    EXPECT_EQ(error.rfind(std::string("appliance.json: ") + bad.message, 0), 0u)
        << bad.text.substr(0, 60) << "\n  got: " << error << "\n  want: " << bad.message;
    EXPECT_EQ(state.mysql_volume_check, 77)
        << bad.text.substr(0, 60) << ": state changed on failure";
  }
}

}  // namespace
