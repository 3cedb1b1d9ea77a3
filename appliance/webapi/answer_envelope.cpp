/*
 * Builds each answer as text around the compact JSON, which fixes the order of the keys; a
 * Json::Value would sort them and put "error" before "success".
 */
#include "appliance/webapi/answer_envelope.h"

#include "appliance/webapi/json_writer.h"

namespace kova::webapi {

void WriteSuccessEnvelope(const Json::Value& data, std::string* out) {
  out->assign("{\"success\":true,\"data\":");
  AppendCompactJson(data, out);
  out->append("}\n");
}

void WriteErrorEnvelope(int code, const Json::Value& detail, std::string* out) {
  out->assign("{\"success\":false,\"error\":{\"code\":");
  out->append(std::to_string(code));
  out->append(",\"detail\":");
  AppendCompactJson(detail, out);
  out->append("}}\n");
}

std::string ErrorEnvelope(int code) {
  std::string envelope;
  // A default-constructed Json::Value is null, which becomes the detail.
  WriteErrorEnvelope(code, Json::Value(), &envelope);
  return envelope;
}

}  // namespace kova::webapi
