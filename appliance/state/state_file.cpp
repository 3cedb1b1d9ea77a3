// The "appliance.json" format: every member optional, every member checked, no unknown member.
#include <initializer_list>
#include <string>
#include <utility>

#include "appliance/state/appliance_state.h"

namespace kova::appliance {
namespace {

// Walks one JSON document and stops at the first member that does not fit, keeping the path
// of that member ("apps[1].shares") for the message.
class StateReader {
 public:
  explicit StateReader(std::string source) : source_(std::move(source)) {}

  // Fills `state` in place as it goes, so a failure halfway leaves the earlier members set;
  // ParseState therefore passes a scratch State. A member that is absent keeps the default from
  // State's declaration.
  bool Read(const Json::Value& root, State* state) {
    if (!root.isObject()) return Fail("", "expected an object at the top level");
    // Checked before any value is read, so a misspelled name is an error and does not quietly
    // leave a default in force.
    if (!OnlyMembers(root, "", {"apps", "shares", "mysql", "surveillance", "faults"})) return false;
    if (const Json::Value* apps = Member(root, "apps")) {
      if (!ReadApps(*apps, &state->apps)) return false;
    }
    // Goes into a set, so order and repeats are lost here, while an application's own "shares" go
    // into a vector that keeps both.
    if (const Json::Value* shares = Member(root, "shares")) {
      if (!ReadStringSet(*shares, "shares", &state->shares)) return false;
    }
    if (const Json::Value* mysql = Member(root, "mysql")) {
      // Must come before OnlyMembers and Member, which ask for member names and look members up;
      // JsonCpp does not allow that on a number, string or array.
      if (!mysql->isObject()) return Fail("mysql", "expected an object");
      if (!OnlyMembers(*mysql, "mysql", {"volume_check", "password_hash"})) return false;
      if (const Json::Value* v = Member(*mysql, "volume_check")) {
        if (!ReadInt(*v, "mysql.volume_check", &state->mysql_volume_check)) return false;
      }
      if (const Json::Value* v = Member(*mysql, "password_hash")) {
        if (!v->isString()) return Fail("mysql.password_hash", "expected a string");
        state->mysql_password_hash = v->asString();
      }
    }
    if (const Json::Value* surveillance = Member(root, "surveillance")) {
      if (!surveillance->isObject()) return Fail("surveillance", "expected an object");
      if (!OnlyMembers(*surveillance, "surveillance", {"version_check"})) return false;
      if (const Json::Value* v = Member(*surveillance, "version_check")) {
        if (!ReadInt(*v, "surveillance.version_check", &state->surveillance_version_check))
          return false;
      }
    }
    if (const Json::Value* faults = Member(root, "faults")) {
      if (!ReadFaults(*faults, &state->faults)) return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Null means the member is absent. A member written as JSON null still gives a pointer, so it
  // goes on to the type check of its reader. The pointer refers into the document and is valid
  // only while that lives.
  static const Json::Value* Member(const Json::Value& object, const std::string& name) {
    return object.find(name.data(), name.data() + name.size());
  }

  // isInt() alone also accepts a real with a whole value, so the type is tested first: 3.0 is
  // refused. isInt() then checks the range, which refuses 2147483648 where int has 32 bits.
  static bool IsInt(const Json::Value& v) {
    return (v.type() == Json::intValue || v.type() == Json::uintValue) && v.isInt();
  }

  // Returns false so that a reader can fail in one statement. With source "appliance.json" and
  // path "apps[1].shares" the message starts "appliance.json: apps[1].shares: "; an empty path,
  // used for the top level, drops the middle part.
  bool Fail(const std::string& path, const std::string& what) {
    error_ = source_ + ": " + (path.empty() ? "" : path + ": ") + what;
    return false;
  }

  // `object` must already be known to be an object. An unknown "volume" under path "mysql" is
  // reported as "mysql.volume", and at the top level, where path is empty, as plain "volume".
  bool OnlyMembers(const Json::Value& object, const std::string& path,
                   std::initializer_list<const char*> known) {
    for (const std::string& name : object.getMemberNames()) {
      bool found = false;
      for (const char* k : known) found = found || name == k;
      if (!found) return Fail(path.empty() ? name : path + "." + name, "unknown member");
    }
    return true;
  }

  bool ReadInt(const Json::Value& v, const std::string& path, int* out) {
    if (!IsInt(v)) return Fail(path, "expected an integer");
    *out = v.asInt();
    return true;
  }

  bool ReadBool(const Json::Value& v, const std::string& path, bool* out) {
    if (!v.isBool()) return Fail(path, "expected true or false");
    *out = v.asBool();
    return true;
  }

  // Appends to `out` without clearing it, and strings ahead of a bad item stay there. The message
  // names the array, not the index of the item.
  bool ReadStrings(const Json::Value& v, const std::string& path, std::vector<std::string>* out) {
    if (!v.isArray()) return Fail(path, "expected an array of strings");
    for (const Json::Value& item : v) {
      if (!item.isString()) return Fail(path, "expected an array of strings");
      out->push_back(item.asString());
    }
    return true;
  }

  // Collects into a vector first, so a bad item leaves `out` untouched; duplicates then merge
  // without an error.
  bool ReadStringSet(const Json::Value& v, const std::string& path, Names* out) {
    std::vector<std::string> items;
    if (!ReadStrings(v, path, &items)) return false;
    out->insert(items.begin(), items.end());
    return true;
  }

  // Keeps the document's order and accepts repeated names; FindApp later answers with the first of
  // them.
  bool ReadApps(const Json::Value& v, std::vector<App>* apps) {
    if (!v.isArray()) return Fail("apps", "expected an array of objects");
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
      const std::string path = "apps[" + std::to_string(i) + "]";
      const Json::Value& entry = v[i];
      if (!entry.isObject()) return Fail(path, "expected an object");
      if (!OnlyMembers(entry, path, {"name", "installed", "backup", "shares"})) return false;
      // Made anew for each entry, so an omitted "installed" or "backup" is true again, whatever
      // the previous entry said.
      App app;
      const Json::Value* name = Member(entry, "name");
      // The one member that must be given, once an entry exists. An empty string passes, since
      // only presence and type are checked.
      if (name == nullptr) return Fail(path + ".name", "missing");
      if (!name->isString()) return Fail(path + ".name", "expected a string");
      app.name = name->asString();
      if (const Json::Value* m = Member(entry, "installed")) {
        if (!ReadBool(*m, path + ".installed", &app.installed)) return false;
      }
      if (const Json::Value* m = Member(entry, "backup")) {
        if (!ReadBool(*m, path + ".backup", &app.backup)) return false;
      }
      if (const Json::Value* m = Member(entry, "shares")) {
        if (!ReadStrings(*m, path + ".shares", &app.shares)) return false;
      }
      apps->push_back(std::move(app));
    }
    return true;
  }

  bool ReadFaults(const Json::Value& v, Faults* faults) {
    if (!v.isObject()) return Fail("faults", "expected an object");
    if (!OnlyMembers(v, "faults", {"alloc_fail_at", "app_list", "app_share_get", "share_test",
                                  "replace_on_fill", "app_list_null", "app_share_get_null"}))
      return false;
    if (const Json::Value* m = Member(v, "alloc_fail_at")) {
      // Does not use ReadInt, so that a wrong type and a negative number share one message. IsInt
      // has to come first, because asInt() throws on a value such as an array. 0 is accepted and
      // leaves the fault off.
      if (!IsInt(*m) || m->asInt() < 0)
        return Fail("faults.alloc_fail_at", "expected a non-negative integer");
      faults->alloc_fail_at = m->asInt();
    }
    if (const Json::Value* m = Member(v, "app_list")) {
      if (!ReadBool(*m, "faults.app_list", &faults->app_list)) return false;
    }
    // This fault is chosen by application, so it takes an array of names where "app_list" takes a
    // single true or false.
    if (const Json::Value* m = Member(v, "app_share_get")) {
      if (!ReadStringSet(*m, "faults.app_share_get", &faults->app_share_get)) return false;
    }
    if (const Json::Value* m = Member(v, "share_test")) {
      if (!ReadStringSet(*m, "faults.share_test", &faults->share_test)) return false;
    }
    if (const Json::Value* m = Member(v, "replace_on_fill")) {
      if (!ReadBool(*m, "faults.replace_on_fill", &faults->replace_on_fill)) return false;
    }
    if (const Json::Value* m = Member(v, "app_list_null")) {
      if (!ReadBool(*m, "faults.app_list_null", &faults->app_list_null)) return false;
    }
    if (const Json::Value* m = Member(v, "app_share_get_null")) {
      if (!ReadStringSet(*m, "faults.app_share_get_null", &faults->app_share_get_null))
        return false;
    }
    return true;
  }

  std::string source_;
  std::string error_;
};

}  // namespace

// Parses into a fresh State and moves it to `*out` only on success, so a failed parse leaves
// `*out` as it was and a good one keeps nothing of its old content. `*error` is written only on
// failure.
bool ParseState(const Json::Value& json, const std::string& source, State* out,
                std::string* error) {
  StateReader reader(source);
  State state;
  if (!reader.Read(json, &state)) {
    *error = reader.error();
    return false;
  }
  *out = std::move(state);
  return true;
}

}  // namespace kova::appliance
