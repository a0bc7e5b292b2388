#pragma once

namespace orvix {
// Registers with the operation service the key-object list of one study (the key objects operation).
void registerKeyObjectOperationKind();

}  // namespace orvix
