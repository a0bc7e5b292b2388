// Compiled into every test program: what the tests read of the platform and a deliverable does not keep.
#include "ui/AlertController.h"

namespace {

// The tests read the alerts presented; the application itself keeps none of them.
const bool kRecordsAlerts = [] {
    ui::AlertController::setRecordsPresentedAlerts(true);
    return true;
}();

}  // namespace
