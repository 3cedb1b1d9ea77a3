// Tests that change the state in place see their change at the services' next call, although
// the services find applications and shares through indexes by name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"
#include "platform/klib.h"

namespace {

using kova::appliance::App;
using kova::appliance::Current;
using kova::appliance::State;
using Shares = std::vector<std::string>;

// Builds one application record. Installed is the default, so a step names that argument only when
// it wants an entry that is listed but not installed.
App Entry(const char* name, Shares shares, bool installed = true) {
  App app;
  app.name = name;
  app.installed = installed;
  app.shares = std::move(shares);
  return app;
}

// What the services say about one name: KOVABkpIsAppExist, and the shares that
// KOVABackupAppShareGet gives (an unknown name gives none).
struct Answer {
  // True when KOVABkpIsAppExist gives any non-zero value; an entry that is present but not
  // installed expects false.
  bool exists;
  // Independent of `exists`: an application toggled off still expects its shares, so {false,
  // {"photo"}} is a valid answer.
  Shares shares;
};

// Returns a copy of the names, so callers have no list to free. Failures are reported without
// ending the test.
Shares SharesOf(const char* name) {
  // The fill may replace the list, so the pointer goes in by address, and only what it holds
  // afterwards is read and freed.
  KLIBCSzList* list = KLIBCSzListAlloc(1024);
  EXPECT_NE(list, nullptr);
  // EXPECT_NE does not stop the function, and the ASSERT forms cannot be used where a value is
  // returned, hence the explicit exit.
  if (list == nullptr) return {};
  EXPECT_EQ(KOVABackupAppShareGet(name, &list), 0) << name;
  // The strings are copied before the free below, since the items are given back with their list.
  Shares shares(list->pszItem, list->pszItem + list->nItem);
  KLIBCSzListFree(list);
  return shares;
}

// Gives the names in the service's order, with duplicates and applications that are not installed
// kept in.
std::vector<std::string> ListedNames() {
  KLIBCSzList* list = KLIBCSzListAlloc(1024);
  EXPECT_NE(list, nullptr);
  if (list == nullptr) return {};
  EXPECT_EQ(KOVABackupAppList(&list), 0);
  std::vector<std::string> names(list->pszItem, list->pszItem + list->nItem);
  KLIBCSzListFree(list);
  return names;
}

// The steps are cumulative: each edits the state left by the one before, so inserting, removing or
// reordering a step changes what the later ones must expect.
TEST(StateEdits, EachEditIsSeenAtTheNextCall) {
  struct Step {
    const char* edit;
    std::function<void(State&)> apply;  // applied to Current()
    std::vector<std::string> listed;    // KOVABackupAppList
    // Only the names that matter to the step; `listed` is what pins the whole table and its order.
    std::map<std::string, Answer> answers;
  } steps[] = {
      {"start", [](State& s) {
         // "gone" is listed though not installed, and "Photo" is asked for beside "photo" to show
         // that names match by case.
         s.apps = {Entry("photo", {"photo"}), Entry("notes", {"notes"}),
                   Entry("gone", {}, /*installed=*/false)};
       },
       {"photo", "notes", "gone"},
       {{"photo", {true, {"photo"}}}, {"Photo", {false, {}}}, {"notes", {true, {"notes"}}},
        {"gone", {false, {}}}, {"mysql", {false, {}}}}},
      {"add", [](State& s) { s.apps.push_back(Entry("mysql", {"db"})); },
       {"photo", "notes", "gone", "mysql"},
       {{"mysql", {true, {"db"}}}, {"photo", {true, {"photo"}}}, {"notes", {true, {"notes"}}}}},
      {"remove", [](State& s) { s.apps.erase(s.apps.begin() + 1); },
       {"photo", "gone", "mysql"},
       {{"notes", {false, {}}}, {"gone", {false, {}}}, {"mysql", {true, {"db"}}}}},
      // Same length and storage: only the name changes.
      {"rename", [](State& s) { s.apps[0].name = "Photo"; },
       {"Photo", "gone", "mysql"},
       {{"photo", {false, {}}}, {"Photo", {true, {"photo"}}}, {"mysql", {true, {"db"}}}}},
      {"installed toggled on", [](State& s) { s.apps[1].installed = true; },
       {"Photo", "gone", "mysql"},
       {{"gone", {true, {}}}, {"Photo", {true, {"photo"}}}}},
      {"installed toggled off", [](State& s) { s.apps[0].installed = false; },
       {"Photo", "gone", "mysql"},
       {{"Photo", {false, {"photo"}}}, {"gone", {true, {}}}}},
      {"shares changed", [](State& s) { s.apps[2].shares = {"db", "logs"}; },
       {"Photo", "gone", "mysql"},
       {{"mysql", {true, {"db", "logs"}}}}},
      {"duplicate name after the first", [](State& s) {
         // The newcomer differs in both answers. If the later entry won, "mysql" would give
         // {false, {"other"}} instead of {true, {"db", "logs"}}.
         s.apps.push_back(Entry("mysql", {"other"}, /*installed=*/false));
       },
       {"Photo", "gone", "mysql", "mysql"},
       {{"mysql", {true, {"db", "logs"}}}}},
      {"duplicate name before the first", [](State& s) {
         // Inserting at the front moves every entry up one place: "Photo" goes from 0 to 1, so a
         // remembered position would now hit its neighbour. The first "mysql" wins even though it
         // is not installed.
         s.apps.insert(s.apps.begin(), Entry("mysql", {"front"}, /*installed=*/false));
       },
       {"mysql", "Photo", "gone", "mysql", "mysql"},
       {{"mysql", {false, {"front"}}}, {"Photo", {false, {"photo"}}}}},
      {"first duplicate renamed away", [](State& s) { s.apps[0].name = "mysql-old"; },
       {"mysql-old", "Photo", "gone", "mysql", "mysql"},
       {{"mysql", {true, {"db", "logs"}}}, {"mysql-old", {false, {"front"}}}}},
      {"first of the duplicates removed", [](State& s) { s.apps.erase(s.apps.begin() + 3); },
       {"mysql-old", "Photo", "gone", "mysql"},
       {{"mysql", {false, {"other"}}}}},
      {"replaced whole", [](State& s) { s.apps = {Entry("wiki", {"wiki"})}; },
       {"wiki"},
       {{"wiki", {true, {"wiki"}}}, {"mysql", {false, {}}}, {"Photo", {false, {}}}}},
      {"emptied", [](State& s) { s.apps.clear(); },
       {},
       {{"wiki", {false, {}}}, {"", {false, {}}}}},
  };
  // Clears whatever an earlier test left, including the fault settings, which live in the same
  // state and can make list calls fail.
  kova::appliance::Reset();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.edit);
    // The edit goes straight into the live state and nothing tells the services about it; they
    // have to notice it themselves.
    step.apply(Current());
    EXPECT_EQ(ListedNames(), step.listed);
    for (const auto& [name, answer] : step.answers) {
      EXPECT_EQ(KOVABkpIsAppExist(name.c_str()) != 0, answer.exists) << name;
      EXPECT_EQ(SharesOf(name.c_str()), answer.shares) << name;
    }
  }
  kova::appliance::Reset();
}

// Reset replaces the state whole; the index must not answer from the one before.
TEST(StateEdits, ResetIsSeenAtTheNextCall) {
  // Both states hold one application with a five-letter name, so neither the count nor the name
  // length tells them apart.
  State first;
  first.apps = {Entry("photo", {"a"})};
  kova::appliance::Reset(first);
  // This lookup matters for the later ones: it lets an index of the first state come into being
  // before that state is replaced.
  EXPECT_NE(KOVABkpIsAppExist("photo"), 0);
  State second;
  second.apps = {Entry("notes", {"b"})};
  kova::appliance::Reset(second);
  EXPECT_EQ(KOVABkpIsAppExist("photo"), 0);
  EXPECT_NE(KOVABkpIsAppExist("notes"), 0);
  EXPECT_EQ(SharesOf("notes"), Shares{"b"});
  kova::appliance::Reset();
  EXPECT_EQ(KOVABkpIsAppExist("notes"), 0);
  // A null name is answered as not installed.
  EXPECT_EQ(KOVABkpIsAppExist(nullptr), 0);
}

// The share test answers from an index of the shares: every kind of edit, one of them keeping
// the set's size, is seen at the next test, and so is a Reset.
TEST(StateEdits, ShareEditsAreSeenAtTheNextTest) {
  using Names = kova::appliance::Names;
  // Cumulative like the application steps: "db", added in the second step, is still expected until
  // the last one empties the set.
  struct Step {
    const char* edit;
    std::function<void(Names&)> apply;  // applied to Current().shares
    std::vector<std::string> there;
    std::vector<std::string> not_there;
  } steps[] = {
      {"start", [](Names& s) { s = {"photo", "notes"}; }, {"photo", "notes"}, {"db", "", "Photo"}},
      {"added", [](Names& s) { s.insert("db"); }, {"photo", "notes", "db"}, {""}},
      {"removed", [](Names& s) { s.erase("notes"); }, {"photo", "db"}, {"notes"}},
      {"one replaced, same size", [](Names& s) { s.erase("photo"); s.insert("Photo"); },
       {"Photo", "db"}, {"photo"}},
      {"the empty name", [](Names& s) { s.insert(""); }, {"", "db"}, {"photo"}},
      {"emptied", [](Names& s) { s.clear(); }, {}, {"", "db", "Photo"}},
  };
  auto exists = [](const std::string& share) {
    // Preset to 1 as the call requires, since it signals a missing share by leaving zero. The
    // return value only says whether the test itself worked.
    int flag = 1;
    EXPECT_EQ(KLIBShareIsExist(share.c_str(), &flag), 0) << share;
    return flag != 0;
  };
  kova::appliance::Reset();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.edit);
    step.apply(Current().shares);
    for (const std::string& share : step.there) EXPECT_TRUE(exists(share)) << share;
    for (const std::string& share : step.not_there) EXPECT_FALSE(exists(share)) << share;
  }
  // The set is empty by now, so "wiki" can only be found if the test looks at the new state.
  State other;
  other.shares = {"wiki"};
  kova::appliance::Reset(other);
  EXPECT_TRUE(exists("wiki"));
  EXPECT_FALSE(exists("db"));
  kova::appliance::Reset();
  EXPECT_FALSE(exists("wiki"));
}

}  // namespace
