// A program linked as the request core is, calling into a stand-in as a wrong include in the
// core would: it must not link (host.core_link_rule).
#include "appliance/webapi/answer_envelope.h"

int main() { return kova::webapi::ErrorEnvelope(500).empty() ? 1 : 0; }
