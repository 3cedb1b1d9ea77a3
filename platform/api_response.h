// The response object that a check function or a handler fills for the host.
#pragma once

#include <string>

#include <json/json.h>

namespace KOVA {

class APIResponse {
 public:
  enum class Outcome { kNone, kSuccess, kError };

  APIResponse();

  // The request succeeded with this result.
  void SetSuccess(const Json::Value& result);
  // The request failed with this code; `detail` is null for every code but 120.
  void SetError(int code, const Json::Value& detail);
  // With false, the host writes no response of its own for this request.
  void SetEnableOutput(bool enable);

  // What the host reads back after the handler returns.
  Outcome GetOutcome() const;
  int ErrorCode() const;
  // The last answer as the host sends it: its JSON envelope and a newline, written when
  // SetSuccess or SetError was called, so that the value handed over is neither kept nor
  // copied; empty while there is no answer.
  const std::string& Envelope() const;
  // The envelope moved out, for the host to send without another copy.
  std::string TakeEnvelope();
  bool IsOutputEnabled() const;
  // How many times SetSuccess or SetError was called; a well-behaved handler makes it one.
  int AnswerCount() const;

 private:
  Outcome outcome_;
  int error_code_;
  std::string envelope_;
  bool output_enabled_;
  int answer_count_;
};

}  // namespace KOVA
