// The envelopes of the JSON answers, written in one place for the module's answers (the
// response writes them when a handler sets one), the host's own errors and the stand-in
// download's failure. "success" comes first, as integrators read it; each ends with a newline.
#pragma once

#include <string>

#include <json/json.h>

namespace kova::webapi {

// {"success":true,"data":DATA}, in place of what `*out` held; its room is kept.
void WriteSuccessEnvelope(const Json::Value& data, std::string* out);
// {"success":false,"error":{"code":CODE,"detail":DETAIL}}, in place of what `*out` held.
void WriteErrorEnvelope(int code, const Json::Value& detail, std::string* out);
// The same with a null detail: the host's own errors, and a download that cannot be sent.
std::string ErrorEnvelope(int code);

}  // namespace kova::webapi
