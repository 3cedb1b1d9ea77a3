// A module whose handlers misbehave, for the web modes' tests: API "KOVA.Test", version 1.
//   abort    the process aborts inside the handler
//   exit     the process ends inside the handler with status 3 and no answer
//   fresh    answers what an earlier request could have left in the stand-ins: the utility
//            library's last error on entry, and whether the request's first string list is
//            refused (the test's appliance fails the first allocation of every request); a
//            fresh request answers {"last_error":0,"first_list_refused":true}
//   pid      answers the process id, so that a test can tell processes apart
//   parent   answers the parent's process id: the web server (CGI) or the process that loaded
//            the module (FastCGI)
//   sleep    answers after 20 seconds, longer than the tests' handler time limit
#include <stdlib.h>
#include <unistd.h>

#include <json/json.h>

#include "platform/api_response.h"
#include "platform/klib.h"
#include "platform/method_table.h"

#define HIDDEN __attribute__((visibility("hidden")))
#define EXPORT __attribute__((visibility("default")))

namespace {

const char kApi[] = "KOVA.Test";

void Abort(KOVA::APIRequest*, KOVA::APIResponse*) { abort(); }
void Exit(KOVA::APIRequest*, KOVA::APIResponse*) { exit(3); }
void Fresh(KOVA::APIRequest*, KOVA::APIResponse* response) {
  Json::Value answer(Json::objectValue);
  answer["last_error"] = KLIBCErrGet();
  KLIBCSzList* list = KLIBCSzListAlloc(4);
  answer["first_list_refused"] = list == nullptr;
  KLIBCSzListFree(list);
  response->SetSuccess(answer);
}
void Pid(KOVA::APIRequest*, KOVA::APIResponse* response) {
  response->SetSuccess(Json::Value(static_cast<int>(getpid())));
}
void Parent(KOVA::APIRequest*, KOVA::APIResponse* response) {
  response->SetSuccess(Json::Value(static_cast<int>(getppid())));
}
void Sleep(KOVA::APIRequest*, KOVA::APIResponse* response) {
  for (unsigned left = 20; left > 0;) left = sleep(left);
  response->SetSuccess(Json::Value("slept"));
}
bool Pass(KOVA::APIRequest*, KOVA::APIResponse*) { return true; }

}  // namespace

extern "C" {

EXPORT extern const APIMethodEntry gTable[] = {
    {kApi, 1, "abort",  Abort},
    {kApi, 1, "exit",   Exit},
    {kApi, 1, "fresh",  Fresh},
    {kApi, 1, "pid",    Pid},
    {kApi, 1, "parent", Parent},
    {kApi, 1, "sleep",  Sleep},
};
EXPORT extern const APICheckEntry gCheckTable[] = {
    {kApi, 1, "abort",  Pass, 0, 0},
    {kApi, 1, "exit",   Pass, 0, 0},
    {kApi, 1, "fresh",  Pass, 0, 0},
    {kApi, 1, "pid",    Pass, 0, 0},
    {kApi, 1, "parent", Pass, 0, 0},
    {kApi, 1, "sleep",  Pass, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0},
};

EXPORT const APIMethodEntry* GetAPITable(void) { return gTable; }
EXPORT const APICheckEntry* GetAPICheckTable(void) { return gCheckTable; }

}  // extern "C"
