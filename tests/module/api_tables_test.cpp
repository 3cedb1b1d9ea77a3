// The two exported tables as the host walks them.
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "module/api_tables.h"
#include "module/handlers.h"

namespace {

using Key = std::tuple<std::string, int, std::string>;

TEST(ApiTables, EntryPointsReturnTheExportedTablesEveryTime) {
  EXPECT_EQ(GetAPITable(), gTable);
  EXPECT_EQ(GetAPITable(), GetAPITable());
  EXPECT_EQ(GetAPICheckTable(), gCheckTable);
  EXPECT_EQ(GetAPICheckTable(), GetAPICheckTable());
}

TEST(ApiTables, MethodTableServesEachMethodOnce) {
  static_assert(appbackup::kMethodRows == 7,
                "seven rows, no terminator (api_tables.cpp counts them)");
  const struct {
    const char* api;
    const char* method;
    APIHandler handler;
  } expected[] = {
      {"KOVA.Backup.App", "get_icon", AppGetIcon_v1},
      {"KOVA.Backup.App.Backup", "list", AppBkpList_v1},
      {"KOVA.Backup.App.Backup", "mysql_check", AppBkpMysqlCheck_v1},
      {"KOVA.Backup.App.Backup", "surveillance_check", AppBackupSurveillanceCheck_v1},
      {"KOVA.Backup.App.Restore", "list", AppRestoreList_v1},
      {"KOVA.Backup.App.Restore", "mysql_check", AppBkpMysqlCheck_v1},
      {"KOVA.Backup.App.Restore", "surveillance_check", AppRestoreSurveillanceCheck_v1},
  };
  std::set<Key> keys;
  for (size_t i = 0; i < 7; ++i) {
    const APIMethodEntry& row = GetAPITable()[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_STREQ(row.api, expected[i].api);
    EXPECT_EQ(row.version, 1);
    EXPECT_STREQ(row.method, expected[i].method);
    EXPECT_EQ(row.handler, expected[i].handler);
    EXPECT_TRUE(keys.insert({row.api, row.version, row.method}).second) << "key twice";
  }
}

TEST(ApiTables, CheckTableHasOneRowPerMethodAndAnAllZeroEnd) {
  const struct {
    const char* api;
    const char* method;
    APICheckFunction check;
  } expected[] = {
      {"KOVA.Backup.App", "get_icon", appbackup::AppGetIconParamCheck_v1},
      {"KOVA.Backup.App.Backup", "mysql_check", appbackup::AppBkpMysqlParamCheck_v1},
      {"KOVA.Backup.App.Backup", "surveillance_check",
       appbackup::AppBackupSurveillanceParamCheck_v1},
      {"KOVA.Backup.App.Backup", "list", appbackup::AppBkpListParamCheck_v1},
      {"KOVA.Backup.App.Restore", "mysql_check", appbackup::AppRestoreMysqlParamCheck_v1},
      {"KOVA.Backup.App.Restore", "surveillance_check",
       appbackup::AppRestoreSurveillanceParamCheck_v1},
      {"KOVA.Backup.App.Restore", "list", appbackup::AppRestoreListParamCheck_v1},
  };
  // Walked as the host walks it: up to the row whose api is null.
  size_t rows = 0;
  std::set<Key> keys;
  for (const APICheckEntry* row = GetAPICheckTable(); row->api != nullptr; ++row, ++rows) {
    ASSERT_LT(rows, 7u) << "no end row after seven rows";
    SCOPED_TRACE("row " + std::to_string(rows + 1));
    EXPECT_STREQ(row->api, expected[rows].api);
    EXPECT_EQ(row->version, 1);
    EXPECT_STREQ(row->method, expected[rows].method);
    EXPECT_EQ(row->check, expected[rows].check);
    EXPECT_EQ(row->reserved1, 0);
    EXPECT_EQ(row->reserved2, 0);
    EXPECT_TRUE(keys.insert({row->api, row->version, row->method}).second) << "key twice";
  }
  EXPECT_EQ(rows, 7u);

  static const unsigned char zero[sizeof(APICheckEntry)] = {};
  EXPECT_EQ(std::memcmp(&gCheckTable[7], zero, sizeof zero), 0) << "end row not all zero";

  // The same keys as the method table.
  std::set<Key> method_keys;
  for (size_t i = 0; i < 7; ++i)
    method_keys.insert({gTable[i].api, gTable[i].version, gTable[i].method});
  EXPECT_EQ(keys, method_keys);
}

}  // namespace
