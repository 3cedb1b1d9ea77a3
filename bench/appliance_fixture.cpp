/*
 * Derives everything from the application count alone, so equal counts give equal benchmark
 * inputs. A state built by Appliance can go through RestoreAppList, whose list ListParams then
 * moves into the request parameters. Names come from the index, so state and request agree.
 */
#include "bench/appliance_fixture.h"

#include <cstdio>
#include <string>
#include <utility>

namespace bench {
namespace {

constexpr int kSharePool = 16;
const char* const kSpecialApps[] = {"photo", "surveillance", "mysql"};

std::string ShareName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "share%02d", index % kSharePool);
  return name;
}

std::string AppName(int index) {
  // The bound must match the length of kSpecialApps; index 3 gives "app0003".
  if (index < 3) return kSpecialApps[index];
  char name[16];
  std::snprintf(name, sizeof name, "app%04d", index);
  return name;
}

}  // namespace

kova::appliance::State Appliance(int count) {
  kova::appliance::State state;
  for (int s = 0; s < kSharePool; ++s) state.shares.insert(ShareName(s));
  state.apps.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    kova::appliance::App app;
    app.name = AppName(i);
    // Consecutive indexes wrap at the pool's end: application 14 gets share14, share15, share00
    // and share01, with no repeats while kSharesPerApp stays within kSharePool.
    for (int k = 0; k < kSharesPerApp; ++k) app.shares.push_back(ShareName(i + k));
    state.apps.push_back(std::move(app));
  }
  return state;
}

Json::Value RestoreAppList(const kova::appliance::State& state) {
  Json::Value list(Json::arrayValue);
  for (const kova::appliance::App& app : state.apps) {
    Json::Value entry(Json::objectValue);
    entry["name"] = app.name;
    // The reference points into `entry`, so the shares must be appended before `entry` is moved
    // into the list.
    Json::Value& shares = entry["depend_shares"] = Json::Value(Json::arrayValue);
    for (const std::string& share : app.shares) shares.append(share);
    list.append(std::move(entry));
  }
  return list;
}

Json::Value ListParams(Json::Value app_list) {
  Json::Value params(Json::objectValue);
  params["node"] = "app_root";
  if (!app_list.isNull()) params["app_list"] = std::move(app_list);
  return params;
}

}  // namespace bench
