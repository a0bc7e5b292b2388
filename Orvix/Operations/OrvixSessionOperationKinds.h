#pragma once

namespace orvix {
// Registers with the operation service the kinds of the session's own requests: logout (12), form login (13),
// authentication check (14), server information (15), the demonstration server list (17) and OAuth (22).
void registerSessionOperationKinds();

}  // namespace orvix
