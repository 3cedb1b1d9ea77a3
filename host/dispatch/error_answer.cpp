#include "host/dispatch/error_answer.h"

#include "appliance/webapi/answer_envelope.h"

namespace kova::host {

Answer HostErrorAnswer(int status) {
  Answer answer;
  answer.status = status;
  answer.body = kova::webapi::ErrorEnvelope(status);
  return answer;
}

}  // namespace kova::host
