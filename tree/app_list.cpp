// The two list methods: the tree of applications that can go into a backup, and the tree of
// the applications of a backup that can be restored here.
#include <syslog.h>

#include <string_view>
#include <utility>

#include <json/json.h>

#include "module/failure_codes.h"
#include "module/handlers.h"
#include "module/json_literals.h"
#include "module/json_string.h"
#include "module/param_names.h"
#include "platform/api_request.h"
#include "platform/api_response.h"
#include "platform/backup_service.h"
#include "platform/klib.h"
#include "tree/app_node.h"
#include "tree/string_list.h"

namespace appbackup {
namespace {

constexpr int kListCapacity = 1024;
constexpr std::string_view kAppRoot = "app_root";

enum class SpecialApp { kNone, kPhoto, kSurveillance, kMysql };

SpecialApp SpecialAppOf(std::string_view id) {
  if (id == "photo") return SpecialApp::kPhoto;
  if (id == "surveillance") return SpecialApp::kSurveillance;
  if (id == "mysql") return SpecialApp::kMysql;
  return SpecialApp::kNone;
}

void LogAllocFailure(int line) {
  // Read one after the other, in this order, before they are formatted.
  const int code = KLIBCErrGet();
  const char* file = KLIBCErrorGetFile();
  const int error_line = KLIBCErrorGetLine();
  syslog(LOG_ERR, "%s:%d KLIBCSzListAlloc() failed, kovaerr=[0x%04X %s:%d]", kLogSource, line,
         static_cast<unsigned>(code), file != nullptr ? file : "", error_line);
}

// Whether "node" asks for the root of the tree: exactly the string "app_root".
bool AtAppRoot(const KOVA::APIRequest& request) {
  return IsStringEqual(request.GetParam(kParamNode, Json::Value(Json::stringValue)), kAppRoot);
}

// ---- backup side ----

// True when every shared folder in `shares` exists; stops at the first that does not, or
// whose test fails, and logs it.
bool AllSharesExist(const StringList& shares, const char* app) {
  int exists = 1;
  for (int j = 0; j < shares.Count(); ++j) {
    const char* share = shares.Item(j);
    if (KLIBShareIsExist(share, &exists) < 0 || exists == 0) {
      syslog(LOG_ERR, "%s:%d share=[%s] for app=[%s] does not exist", kLogSource,
             kLogShareMissing, share, app);
      return false;
    }
  }
  return true;
}

void AddBackupPhotoRows(Json::Value& node) {
  Json::Value blog = MakeOptionNode("photo_blog"_static, "backup:blog"_static,
                                    "backup:blog_str_man_blog_backup_desc"_static, "photo"_static);
  MarkSpecialAppNode(node, "backup:vistrel"_static, "backup:photo_backup_desc"_static);
  Json::Value& children = NewChildren(node);
  children.append(std::move(blog));
  children.append(MakeWarningNode("backup:enable_photo_first_desc"_static));
}

void AddBackupSurveillanceRows(Json::Value& node, const StringList& shares) {
  MarkSpecialAppNode(node, "backup:gardeon"_static, "backup:surveillance_event_backup_desc"_static);
  Json::Value note = MakeWarningNode("backup:backup_surveillance_note"_static);
  Json::Value& text_param = note["text_param"_static] = Json::Value(Json::arrayValue);
  Json::Value& qtip_param = note["qtip_param"_static] = Json::Value(Json::arrayValue);
  for (int k = 0; k < shares.Count(); ++k) {
    const char* share = KLIBCSzListGet(shares.get(), k);
    text_param.append(share);
    qtip_param.append(share);
  }
  NewChildren(node).append(std::move(note));
}

Json::Value BackupAppNode(const char* id, const StringList& shares) {
  Json::Value node(Json::objectValue);
  node["id"_static] = id;
  Json::Value& depend_shares =
      node["depend"_static]["shares"_static] = Json::Value(Json::arrayValue);
  for (int j = 0; j < shares.Count(); ++j) depend_shares.append(shares.Item(j));
  switch (SpecialAppOf(id)) {
    case SpecialApp::kPhoto: AddBackupPhotoRows(node); break;
    case SpecialApp::kSurveillance: AddBackupSurveillanceRows(node, shares); break;
    case SpecialApp::kMysql: FillMysqlNode(node); break;
    case SpecialApp::kNone: break;
  }
  return node;
}

// Appends to `result` the node of every application that can be backed up, is installed and
// has all its shared folders. False, after logging, when the application list cannot be had;
// both lists are freed before it returns. A fill that succeeds but leaves no list behind has
// failed: for the application list that ends the request, for one application's shares it
// leaves that application out, and the next one gets a new share list.
bool CollectBackupApps(Json::Value& result) {
  // Declared in this order so that the application list is freed first.
  StringList shares;
  StringList apps;
  if (!apps.Allocate(kListCapacity)) {
    LogAllocFailure(kLogAppListAlloc);
    return false;
  }
  if (!shares.Allocate(kListCapacity)) {
    LogAllocFailure(kLogShareListAlloc);
    return false;
  }
  if (KOVABackupAppList(apps.OutPtr()) < 0 || apps.get() == nullptr) {
    syslog(LOG_ERR, "%s:%d KOVABackupAppList() failed", kLogSource, kLogAppListCall);
    return false;
  }
  // The fills may replace either list, so both are reached through their owners only.
  for (int i = 0; i < apps.Count(); ++i) {
    const char* app = apps.Item(i);
    if (KOVABkpIsAppExist(app) == 0) continue;
    const char* id = KLIBCSzListGet(apps.get(), i);
    if (shares.get() == nullptr && !shares.Allocate(kListCapacity)) {
      LogAllocFailure(kLogShareListAlloc);
      continue;
    }
    KLIBCSzListRemoveAll(shares.get());
    if (KOVABackupAppShareGet(app, shares.OutPtr()) < 0 || shares.get() == nullptr) {
      syslog(LOG_ERR, "%s:%d KOVABackupAppShareGet() failed, app=[%s]", kLogSource,
             kLogShareGetCall, app);
      continue;
    }
    if (!AllSharesExist(shares, app)) continue;
    result.append(BackupAppNode(id, shares));
  }
  return true;
}

// ---- restore side ----

void AddRestorePhotoRows(Json::Value& node) {
  MarkSpecialAppNode(node, "backup:vistrel"_static, "backup:vistrel"_static);
  Json::Value& children = NewChildren(node);
  children.append(MakeOptionNode("photo_blog"_static, "backup:blog"_static, "backup:blog"_static,
                                 "photo"_static));
  children.append(MakeOptionNode("photo_overwrite"_static, "confbackup:bkp_overwrite"_static,
                                 "confbackup:bkp_overwrite"_static, "photo"_static));
  children.append(MakeWarningNode("backup:restore_photo_note"_static));
}

void AddRestoreSurveillanceRows(Json::Value& node) {
  MarkSpecialAppNode(node, "backup:gardeon"_static, "backup:gardeon"_static);
  Json::Value note = MakeWarningNode("backup:restore_surveillance_note"_static);
  // Two copies of the shares: the node keeps its own.
  const Json::Value& shares = node["depend"_static]["shares"_static];
  note["text_param"_static] = shares;
  note["qtip_param"_static] = shares;
  NewChildren(node).append(std::move(note));
}

void AddRestoreMysqlRows(Json::Value& node) {
  FillMysqlNode(node);
  node["qtip"_static] = "backup:maria_db"_static;
  node["children"_static].append(MakeOptionNode("mysql_overwrite"_static,
                                                "confbackup:bkp_overwrite"_static,
                                                "confbackup:bkp_overwrite"_static, "mysql"_static));
}

// The node of one "app_list" element whose "name" is a string; takes the element's members
// over, so the element is spent.
Json::Value RestoreAppNode(Json::Value& entry, Json::Value& name) {
  const SpecialApp special = SpecialAppOf(StringOf(name));
  Json::Value node(Json::objectValue);
  node["id"_static] = std::move(name);
  // Null when the element has no "depend_shares".
  node["depend"_static]["shares"_static] = std::move(entry["depend_shares"_static]);
  switch (special) {
    case SpecialApp::kPhoto: AddRestorePhotoRows(node); break;
    case SpecialApp::kSurveillance: AddRestoreSurveillanceRows(node); break;
    case SpecialApp::kMysql: AddRestoreMysqlRows(node); break;
    case SpecialApp::kNone: break;
  }
  return node;
}

}  // namespace
}  // namespace appbackup

using namespace appbackup;

// KOVA.Backup.App.Backup, version 1, method "list".
// Parameters: "node" (string); only "app_root" gets applications, any other value an empty
// array. Answer: the array of application nodes in the backup service's order, leaving out
// applications that are not installed (silently) and those whose shares cannot be read or
// are not all present (logged).
// Errors: 4401 when the application list cannot be had (a list allocation or the service's
// application list failed).
void AppBkpList_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  const bool at_root = AtAppRoot(*request);

  Json::Value result(Json::arrayValue);
  if (at_root && !CollectBackupApps(result)) {
    response->SetError(kErrorAppList, Json::Value());
    return;
  }
  response->SetSuccess(result);
}

// KOVA.Backup.App.Restore, version 1, method "list".
// Parameters: "node" (string), only "app_root" gets applications; "app_list" (array of
// {"name": string, "depend_shares": [string]}), the applications that the backup holds.
// Answer: the array of nodes of the listed applications that are installed here, in list
// order; elements without a string "name", or whose name holds a NUL, are left out. An "app_list"
// that is not an array gets an empty array and a log line.
// Errors: none.
void AppRestoreList_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  const bool at_root = AtAppRoot(*request);
  Json::Value list = request->GetParam(kParamAppList, Json::Value());

  if (!at_root) {
    response->SetSuccess(Json::Value(Json::arrayValue));
    return;
  }
  if (!list.isArray()) {
    response->SetSuccess(Json::Value(Json::arrayValue));
    syslog(LOG_ERR, "%s:%d type of jAppList:[%d]", kLogSource, kLogAppListType,
           static_cast<int>(list.type()));
    return;
  }
  // The answer is made in the array of the request's copy: each node takes the place after the
  // last node made (its element's own place, unless an element was left out before it), and
  // what is left behind the nodes is cut off. An element freed as its node is made gives the
  // allocator back blocks of the sizes that the next node takes.
  Json::ArrayIndex nodes = 0;
  const auto end = list.end();
  for (auto element = list.begin(); element != end; ++element) {
    Json::Value& entry = *element;
    // The check lets only objects through; one that arrives anyway is skipped, not read.
    if (!entry.isObject()) continue;
    Json::Value& name = entry["name"_static];
    // A name with a NUL would be asked about cut short, as another application: no match.
    if (!name.isString() || HoldsNul(name) || KOVABkpIsAppExist(name.asCString()) == 0) continue;
    Json::Value node = RestoreAppNode(entry, name);
    (element.index() == nodes ? entry : list[nodes]) = std::move(node);
    ++nodes;
  }
  list.resize(nodes);
  response->SetSuccess(list);
}
