#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appliance/state/name_table.h"

namespace {

using kova::appliance::NameTable;

// Names of every length the hash reads differently (none, 1 to 3 bytes, 4 to 8, past a word
// and past two), each also a prefix of the next, and the same names cut by one byte or with
// one byte changed as the names that are not there.
TEST(NameTable, FindsEachNameAtItsFirstPlace) {
  std::vector<std::string> names;
  std::vector<std::string> absent;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (size_t length = 0; length <= letters.size(); ++length) {
    names.push_back(letters.substr(0, length));
    std::string changed = names.back() + "z";
    changed[length / 2] = '#';
    absent.push_back(changed);
  }
  names.push_back("abc");  // a duplicate: its first place stays
  NameTable table;
  table.Clear(names.size());
  for (size_t i = 0; i < names.size(); ++i) table.Add(names[i], i);
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const size_t* place = table.Find(names[i]);
    ASSERT_NE(place, nullptr) << "'" << names[i] << "'";
    EXPECT_EQ(*place, i) << "'" << names[i] << "'";
  }
  for (const std::string& name : absent) EXPECT_EQ(table.Find(name), nullptr) << name;
  EXPECT_EQ(table.Find(std::string_view("abc\0", 4)), nullptr);
}

// A table filled again holds only its new names, at any size; an empty one finds nothing.
TEST(NameTable, ClearForgetsTheNamesBefore) {
  auto name = [](int i, int count) {
    return "app" + std::to_string(i) + "." + std::to_string(count);
  };
  NameTable table;
  EXPECT_EQ(table.Find(""), nullptr);
  int before = 0;
  for (int count : {5000, 3, 0}) {
    SCOPED_TRACE(count);
    table.Clear(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) table.Add(name(i, count), static_cast<size_t>(i));
    for (int i = 0; i < count; ++i) {
      const size_t* place = table.Find(name(i, count));
      ASSERT_NE(place, nullptr) << i;
      EXPECT_EQ(*place, static_cast<size_t>(i));
    }
    for (int i = 0; i < before; ++i) ASSERT_EQ(table.Find(name(i, before)), nullptr) << i;
    before = count;
  }
}

}  // namespace
