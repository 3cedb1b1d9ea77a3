#include "platform/api_response.h"

namespace KOVA {

APIResponse::APIResponse()
    : outcome_(Outcome::kNone), error_code_(0), output_enabled_(true), answer_count_(0) {}

// Each answer replaces the one before it entirely; the count shows that there was more than one.
void APIResponse::SetSuccess(const Json::Value& result) {
  outcome_ = Outcome::kSuccess;
  result_ = result;
  error_code_ = 0;
  error_detail_ = Json::Value();
  ++answer_count_;
}

void APIResponse::SetError(int code, const Json::Value& detail) {
  outcome_ = Outcome::kError;
  result_ = Json::Value();
  error_code_ = code;
  error_detail_ = detail;
  ++answer_count_;
}

void APIResponse::SetEnableOutput(bool enable) { output_enabled_ = enable; }

APIResponse::Outcome APIResponse::GetOutcome() const { return outcome_; }
const Json::Value& APIResponse::Result() const { return result_; }
int APIResponse::ErrorCode() const { return error_code_; }
const Json::Value& APIResponse::ErrorDetail() const { return error_detail_; }
bool APIResponse::IsOutputEnabled() const { return output_enabled_; }
int APIResponse::AnswerCount() const { return answer_count_; }

}  // namespace KOVA
