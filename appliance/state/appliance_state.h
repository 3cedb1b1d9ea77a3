// The in-memory state of the stand-in appliance that the system-service stand-ins answer from.
// Tests set it directly; the host loads it from an appliance root's "appliance.json".
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace kova::appliance {

// A set of names that is searched with the C strings the services are given, without making a
// std::string of each.
using Names = std::set<std::string, std::less<>>;

struct App {
  std::string name;
  bool installed = true;           // KOVABkpIsAppExist is non-zero
  bool backup = true;              // listed by KOVABackupAppList, in state order
  std::vector<std::string> shares; // what KOVABackupAppShareGet gives
};

struct Faults {
  int alloc_fail_at = 0;                // the N-th KLIBCSzListAlloc (1-based) returns null; 0: none
  bool app_list = false;                // KOVABackupAppList returns -1
  Names app_share_get;                  // KOVABackupAppShareGet returns -1 for these applications
  Names share_test;                     // KLIBShareIsExist returns -1 for these shares
  bool replace_on_fill = false;         // every fill moves the list to a new one, full or not
  // KOVABackupAppList, or KOVABackupAppShareGet for these applications, frees the caller's
  // list, leaves its pointer null and still returns 0.
  bool app_list_null = false;
  Names app_share_get_null;
};

struct State {
  std::vector<App> apps;
  Names shares;                         // shared folders that exist
  int mysql_volume_check = 0;           // KOVABackupMySQLVolumeCheck's result
  std::string mysql_password_hash;      // crypt(3) hash; empty: MySQLPassSet always fails
  int surveillance_version_check = 1;   // KOVABackupSurveillanceVersionCheck's result
  Faults faults;
};

// What the stand-ins have been asked since the last Reset, for tests.
struct Counters {
  int list_allocs = 0;        // KLIBCSzListAlloc calls, failed ones included
  int app_list_calls = 0;
  int share_get_calls = 0;
  int share_tests = 0;
  int volume_checks = 0;
  int password_sets = 0;
  int icon_path_requests = 0;
  int locks = 0;
  int unlocks = 0;
  int app_exist_calls = 0;    // KOVABkpIsAppExist
  int version_checks = 0;     // KOVABackupSurveillanceVersionCheck
  int file_tests = 0;         // KLIBCFileExist
};

// The state the stand-ins answer from, for a caller that may change it in place: the
// stand-ins see every change made through it at their next call. (They find applications and
// shares through indexes by name, which are rebuilt after each Current(); take Current() again
// after a stand-in call rather than editing through a reference kept from before it.)
State& Current();
// The same state, read only, as the stand-ins read it; does not make the indexes stale.
const State& Peek();
// The first entry of Peek().apps named `name`, or null.
const App* FindApp(std::string_view name);
// Whether Peek().shares holds `name`.
bool ShareExists(std::string_view name);
Counters& Calls();
// Replaces the state and clears the counters.
void Reset(State state = State());

// Reads a state from its JSON form (the "appliance.json" format). Every member is optional;
// one of the wrong type fails with a message that names it ("apps[2].shares: expected an array
// of strings"). `source` names the input in that message.
bool ParseState(const Json::Value& json, const std::string& source, State* out, std::string* error);

// When set (>= 0), every stand-in call writes one line "CALL ARG..." to this descriptor, so a
// test can see what a process that ended in a download asked before it ended.
void SetTraceFd(int fd);
// When set, PMSLockFile calls it with the path before it opens the file, so a test can change
// what lies at the path between the module's look at the file and the sending.
void SetLockHook(std::function<void(const std::string& path)> hook);
void RunLockHook(const std::string& path);
// True when a trace descriptor is set; a caller that must build an argument asks first.
bool Tracing();
void Trace(const char* call, std::string_view arg1 = {}, std::string_view arg2 = {});

}  // namespace kova::appliance
