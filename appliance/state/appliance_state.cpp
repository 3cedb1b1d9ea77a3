#include "appliance/state/appliance_state.h"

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

}  // namespace

State& Current() { return StateSlot(); }

Counters& Calls() { return CountersSlot(); }

void Reset(State state) {
  StateSlot() = std::move(state);
  CountersSlot() = Counters();
}

}  // namespace kova::appliance
