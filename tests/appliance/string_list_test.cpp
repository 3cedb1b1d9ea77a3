#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "appliance/klib/list_accounting.h"
#include "appliance/klib/list_fill.h"
#include "appliance/state/appliance_state.h"
#include "platform/klib.h"

namespace {

using kova::klib::AppendToList;
using kova::klib::LiveLists;

std::vector<std::string> Items(const KLIBCSzList* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->nItem; ++i) {
    EXPECT_EQ(KLIBCSzListGet(list, i), list->pszItem[i]) << "item " << i;
    items.push_back(list->pszItem[i]);
  }
  return items;
}

std::vector<std::string> Names(const char* prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

class StringList : public ::testing::Test {
 protected:
  void SetUp() override { kova::appliance::Reset(); }
  void TearDown() override { kova::appliance::Reset(); }
};

TEST_F(StringList, FillWithinCapacityKeepsTheList) {
  const int live = LiveLists();
  KLIBCSzList* list = KLIBCSzListAlloc(4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->nAlloc, 4);
  EXPECT_EQ(list->nItem, 0);
  EXPECT_EQ(LiveLists(), live + 1);
  KLIBCSzList* before = list;
  ASSERT_EQ(AppendToList(&list, {"a", "b"}), 0);
  ASSERT_EQ(AppendToList(&list, {"c", "d"}), 0);  // exactly full
  EXPECT_EQ(list, before);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  for (int index : {-1, 4, 1000}) EXPECT_EQ(KLIBCSzListGet(list, index), nullptr) << index;
  KLIBCSzListRemoveAll(list);
  EXPECT_EQ(list->nItem, 0);
  ASSERT_EQ(AppendToList(&list, {"e"}), 0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"e"}));
  KLIBCSzListFree(list);
  EXPECT_EQ(LiveLists(), live);
}

// Callers read a list by its words, not through the struct: the item count is the second
// 32-bit word and the item pointers, each a machine word, start at the seventh, on a 32-bit
// target as on a 64-bit one. A full list, so that the last item is the allocation's last word.
TEST_F(StringList, CountAndItemsSitAtTheirWords) {
  KLIBCSzList* list = KLIBCSzListAlloc(3);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(AppendToList(&list, {"a", "bb", "ccc"}), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(list);
  int32_t count = 0;
  std::memcpy(&count, bytes + 4, sizeof count);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    const char* item = nullptr;
    std::memcpy(&item, bytes + 24 + sizeof(char*) * static_cast<size_t>(i), sizeof item);
    EXPECT_STREQ(item, std::string(static_cast<size_t>(i) + 1, static_cast<char>('a' + i)).c_str())
        << "item " << i;
  }
  KLIBCSzListFree(list);
}

// Passing the capacity moves the items to a new list and frees the old one; a caller that kept
// the old pointer is stopped (or caught by the sanitizer) at its next use.
TEST_F(StringList, OverflowReplacesTheListAndRetiresTheOldOne) {
  const int live = LiveLists();
  KLIBCSzList* list = KLIBCSzListAlloc(2);
  ASSERT_EQ(AppendToList(&list, {"a"}), 0);
  KLIBCSzList* old = list;
  ASSERT_EQ(AppendToList(&list, {"b", "c"}), 0);
  EXPECT_NE(list, old);
  EXPECT_GE(list->nAlloc, 3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(LiveLists(), live + 1);
  EXPECT_DEATH(KLIBCSzListGet(old, 0), "freed or replaced|use-after-free");
  EXPECT_DEATH(KLIBCSzListFree(old), "freed or replaced|use-after-free|double-free");
  KLIBCSzListFree(list);
  EXPECT_EQ(LiveLists(), live);
}

TEST_F(StringList, ReplaceOnFillMovesEveryFill) {
  kova::appliance::Current().faults.replace_on_fill = true;
  KLIBCSzList* list = KLIBCSzListAlloc(1024);
  KLIBCSzList* old = list;
  ASSERT_EQ(AppendToList(&list, {}), 0);
  EXPECT_NE(list, old);
  EXPECT_EQ(list->nAlloc, 2048);
  KLIBCSzListFree(list);
}

TEST_F(StringList, NthAllocationFailsWithTheLastError) {
  kova::appliance::Current().faults.alloc_fail_at = 2;
  const int live = LiveLists();
  KLIBCSzList* first = KLIBCSzListAlloc(1024);
  KLIBCSzList* second = KLIBCSzListAlloc(1024);
  KLIBCSzList* third = KLIBCSzListAlloc(1024);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(KLIBCErrGet(), 0x0B00);
  EXPECT_STREQ(KLIBCErrorGetFile(), "cszlist.c");
  EXPECT_EQ(KLIBCErrorGetLine(), 88);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(kova::appliance::Calls().list_allocs, 3);
  EXPECT_EQ(LiveLists(), live + 2);
  KLIBCSzListFree(first);
  KLIBCSzListFree(third);
  KLIBCSzListFree(nullptr);
  EXPECT_EQ(LiveLists(), live);
}

// The fault counts from the last Reset, so each request of a host starts again at 1.
TEST_F(StringList, ResetRestartsTheAllocationCount) {
  kova::appliance::State state;
  state.faults.alloc_fail_at = 1;
  for (int round = 0; round < 2; ++round) {
    kova::appliance::Reset(state);
    EXPECT_EQ(KLIBCSzListAlloc(8), nullptr) << "round " << round;
    KLIBCSzList* list = KLIBCSzListAlloc(8);
    EXPECT_NE(list, nullptr) << "round " << round;
    KLIBCSzListFree(list);
  }
}

TEST_F(StringList, FillThatLeavesNoListFreesTheOldOne) {
  const int live = LiveLists();
  KLIBCSzList* list = KLIBCSzListAlloc(4);
  ASSERT_EQ(AppendToList(&list, {"a"}), 0);
  KLIBCSzList* old = list;
  EXPECT_EQ(kova::klib::LeaveListNull(&list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(LiveLists(), live);
  EXPECT_DEATH(KLIBCSzListGet(old, 0), "freed or replaced|use-after-free");
  EXPECT_EQ(kova::klib::LeaveListNull(&list), -1);
}

TEST_F(StringList, FillWithoutAListFails) {
  KLIBCSzList* none = nullptr;
  EXPECT_EQ(AppendToList(&none, {"a"}), -1);
  EXPECT_EQ(AppendToList(nullptr, {"a"}), -1);
  EXPECT_EQ(KLIBCErrGet(), 0x0D00);
}

TEST_F(StringList, LargeFillKeepsOrder) {
  KLIBCSzList* list = KLIBCSzListAlloc(1024);
  const std::vector<std::string> names = Names("app", 2500);
  ASSERT_EQ(AppendToList(&list, names), 0);
  EXPECT_EQ(Items(list), names);
  KLIBCSzListFree(list);
}

// Freed items serve later ones: whatever lengths come before and after (past the kept
// blocks' size and short of it), each fill gives its own strings, and a list freed whole
// gives its items back as well as one emptied.
TEST_F(StringList, FreedItemsServeLaterItemsOfEveryLength) {
  std::vector<std::string> lengths;
  for (size_t length : {0, 1, 7, 30, 31, 32, 33, 100}) lengths.push_back(std::string(length, 'x'));
  const std::vector<std::vector<std::string>> fills = {
      lengths, {lengths.rbegin(), lengths.rend()}, Names("share", 12), lengths};
  KLIBCSzList* list = KLIBCSzListAlloc(16);
  for (size_t round = 0; round < fills.size(); ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(AppendToList(&list, fills[round]), 0);
    EXPECT_EQ(Items(list), fills[round]);
    if (round % 2 == 0) {
      KLIBCSzListRemoveAll(list);
    } else {
      KLIBCSzListFree(list);
      list = KLIBCSzListAlloc(16);
    }
  }
  KLIBCSzListFree(list);
}

}  // namespace
