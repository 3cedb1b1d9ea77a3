#include "platform/api_response.h"

#include <utility>

#include "appliance/webapi/answer_envelope.h"

namespace KOVA {

APIResponse::APIResponse()
    : outcome_(Outcome::kNone), error_code_(0), output_enabled_(true), answer_count_(0) {}

// Each answer is written at once and replaces the one before it entirely; the count shows
// that there was more than one.
void APIResponse::SetSuccess(const Json::Value& result) {
  outcome_ = Outcome::kSuccess;
  error_code_ = 0;
  kova::webapi::WriteSuccessEnvelope(result, &envelope_);
  ++answer_count_;
}

void APIResponse::SetError(int code, const Json::Value& detail) {
  outcome_ = Outcome::kError;
  error_code_ = code;
  kova::webapi::WriteErrorEnvelope(code, detail, &envelope_);
  ++answer_count_;
}

void APIResponse::SetEnableOutput(bool enable) { output_enabled_ = enable; }

APIResponse::Outcome APIResponse::GetOutcome() const { return outcome_; }
int APIResponse::ErrorCode() const { return error_code_; }
const std::string& APIResponse::Envelope() const { return envelope_; }
std::string APIResponse::TakeEnvelope() { return std::move(envelope_); }
bool APIResponse::IsOutputEnabled() const { return output_enabled_; }
int APIResponse::AnswerCount() const { return answer_count_; }

}  // namespace KOVA
