/*
 * Counts and traces each version check, then answers with the result held in the appliance state.
 */
#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

extern "C" {

int KOVABackupSurveillanceVersionCheck(void) {
  using namespace kova;
  ++appliance::Calls().version_checks;
  appliance::Trace("KOVABackupSurveillanceVersionCheck");
  return appliance::Peek().surveillance_version_check;
}

}  // extern "C"
