#pragma once
// The current session's server as the configuration's addresses ask for it (Utilities::CurrentServer): the
// application delegate's current session (AppServices), its server's address and whether it answers non-DICOM
// queries. The application's composition names it to Utilities. Main thread.
#include "Orvix/Configuration/Utilities.h"

namespace orvix {

Utilities::CurrentServer currentSessionServer();

}  // namespace orvix
