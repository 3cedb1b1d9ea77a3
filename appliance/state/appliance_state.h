// The in-memory state of the stand-in appliance that the system-service stand-ins answer from.
// Tests set it directly; the host loads it from an appliance root's "appliance.json".
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

namespace kova::appliance {

struct App {
  std::string name;
  bool installed = true;           // KOVABkpIsAppExist is non-zero
  bool backup = true;              // listed by KOVABackupAppList, in state order
  std::vector<std::string> shares; // what KOVABackupAppShareGet gives
};

struct Faults {
  int alloc_fail_at = 0;                // the N-th KLIBCSzListAlloc (1-based) returns null; 0: none
  bool app_list = false;                // KOVABackupAppList returns -1
  std::set<std::string> app_share_get;  // KOVABackupAppShareGet returns -1 for these applications
  std::set<std::string> share_test;     // KLIBShareIsExist returns -1 for these shares
  bool replace_on_fill = false;         // every fill moves the list to a new one, full or not
};

struct State {
  std::vector<App> apps;
  std::set<std::string> shares;         // shared folders that exist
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

// The state the stand-ins answer from. Tests change it in place.
State& Current();
Counters& Calls();
// Replaces the state and clears the counters.
void Reset(State state = State());

// Reads a state from its JSON form (the "appliance.json" format). Every member is optional;
// one of the wrong type fails with a message that names it ("apps[2].shares: expected an array
// of strings"). `source` names the input in that message.
bool ParseState(const Json::Value& json, const std::string& source, State* out, std::string* error);
// Reads and parses a whole state file; a missing file or invalid JSON is an error naming it.
bool LoadStateFile(const std::string& path, State* out, std::string* error);

// When set (>= 0), every stand-in call writes one line "CALL ARG..." to this descriptor, so a
// test can see what a process that ended in a download asked before it ended.
void SetTraceFd(int fd);
// When set, PMSLockFile calls it with the path before it opens the file, so a test can change
// what lies at the path between the module's look at the file and the sending.
void SetLockHook(std::function<void(const std::string& path)> hook);
void RunLockHook(const std::string& path);
void Trace(const char* call, const std::string& arg1 = std::string(),
           const std::string& arg2 = std::string());

}  // namespace kova::appliance
