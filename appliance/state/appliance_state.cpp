#include "appliance/state/appliance_state.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appliance/state/name_table.h"

namespace kova::appliance {
namespace {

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
    const size_t* place = table_.Find(name);
    return place != nullptr ? &apps[*place] : nullptr;
  }

  void Rebuild(const std::vector<App>& apps) {
    table_.Clear(apps.size());
    for (size_t i = 0; i < apps.size(); ++i) table_.Add(apps[i].name, i);
    data_ = apps.data();
    size_ = apps.size();
    stale_ = false;
  }

  bool stale_ = true;
  const App* data_ = nullptr;
  size_t size_ = 0;
  NameTable table_;
};

// The state's shares by name: a look-up in the set itself compares the name with a string at
// every level of its tree, which made the share test the costliest service call of the backup
// list. Rebuilt after every Current() and Reset(), and when the set's size changes.
class ShareIndex {
 public:
  void MarkStale() { stale_ = true; }

  bool Has(const Names& shares, std::string_view name) {
    if (stale_ || shares.size() != size_) Rebuild(shares);
    return table_.Find(name) != nullptr;
  }

 private:
  void Rebuild(const Names& shares) {
    table_.Clear(shares.size());
    for (const std::string& share : shares) table_.Add(share, 0);
    size_ = shares.size();
    stale_ = false;
  }

  bool stale_ = true;
  size_t size_ = 0;
  NameTable table_;
};

// Everything in one object, so that a service call reaches it in place, with one test of one
// guard, rather than through a call for each part.
struct Slots {
  State state;
  Counters counters;
  NameIndex apps;
  ShareIndex shares;
};

[[gnu::always_inline]] inline Slots& TheSlots() {
  static Slots slots;
  return slots;
}

}  // namespace

State& Current() {
  Slots& slots = TheSlots();
  slots.apps.MarkStale();
  slots.shares.MarkStale();
  return slots.state;
}

const State& Peek() { return TheSlots().state; }

const App* FindApp(std::string_view name) {
  Slots& slots = TheSlots();
  return slots.apps.Find(slots.state.apps, name);
}

bool ShareExists(std::string_view name) {
  Slots& slots = TheSlots();
  return slots.shares.Has(slots.state.shares, name);
}

Counters& Calls() { return TheSlots().counters; }

void Reset(State state) {
  Slots& slots = TheSlots();
  slots.state = std::move(state);
  slots.apps.MarkStale();
  slots.shares.MarkStale();
  slots.counters = Counters();
}

}  // namespace kova::appliance
