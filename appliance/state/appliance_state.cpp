#include "appliance/state/appliance_state.h"

#include <unordered_map>
#include <utility>

namespace kova::appliance {
namespace {

State& StateSlot() {
  static State state;
  return state;
}

Counters& CountersSlot() {
  static Counters counters;
  return counters;
}

// Where the first entry of each name stands in the state's list. It keeps its own copies of
// the names, so an entry renamed or removed in place never leaves it pointing at freed text;
// a rebuild follows every Current() and Reset(), and any change of the list's storage or
// length, or a hit whose entry no longer has that name, is caught at the next look-up.
class NameIndex {
 public:
  void MarkStale() { stale_ = true; }

  const App* Find(const std::vector<App>& apps, std::string_view name) {
    if (stale_ || apps.data() != data_ || apps.size() != size_) Rebuild(apps);
    const App* app = Lookup(apps, name);
    if (app != nullptr && app->name != name) {
      Rebuild(apps);
      app = Lookup(apps, name);
    }
    return app;
  }

 private:
  const App* Lookup(const std::vector<App>& apps, std::string_view name) const {
    auto it = first_.find(name);
    return it != first_.end() ? &apps[it->second] : nullptr;
  }

  void Rebuild(const std::vector<App>& apps) {
    first_.clear();
    names_.clear();
    // Reserved up front: the map's keys view these strings, which must not move.
    names_.reserve(apps.size());
    first_.reserve(apps.size());
    for (size_t i = 0; i < apps.size(); ++i) {
      names_.push_back(apps[i].name);
      first_.emplace(names_.back(), i);  // keeps the first entry of a duplicate name
    }
    data_ = apps.data();
    size_ = apps.size();
    stale_ = false;
  }

  bool stale_ = true;
  const App* data_ = nullptr;
  size_t size_ = 0;
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, size_t> first_;
};

NameIndex& IndexSlot() {
  static NameIndex index;
  return index;
}

}  // namespace

State& Current() {
  IndexSlot().MarkStale();
  return StateSlot();
}

const State& Peek() { return StateSlot(); }

const App* FindApp(std::string_view name) { return IndexSlot().Find(StateSlot().apps, name); }

Counters& Calls() { return CountersSlot(); }

void Reset(State state) {
  StateSlot() = std::move(state);
  IndexSlot().MarkStale();
  CountersSlot() = Counters();
}

}  // namespace kova::appliance
