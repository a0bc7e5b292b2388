#pragma once

namespace orvix {
// Registers with the operation service the kinds that read the search choices and the study browser's
// configuration: the modality list (0, which every kind without one of its own runs too), the search criteria
// (1), the repository list (3) and the study-browser configuration (5).
void registerSearchConfigurationOperationKinds();

}  // namespace orvix
