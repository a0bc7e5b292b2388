#pragma once
// The workflow actions ("WorkflowActionType") the search screens send: 4 shows the search panel again, 5 the
// modality selection, 6 the archive selection; 10 starts the search with its "SearchParameters". The values are
// the app controller's (WorkflowAction).
#include <cstdint>

#include "Orvix/Services/AppServices.h"

namespace orvix {

inline constexpr std::int64_t SearchActionShowSearch = 4;
inline constexpr std::int64_t SearchActionShowModalitySelection = 5;
inline constexpr std::int64_t SearchActionShowRepositorySelection = 6;
inline constexpr std::int64_t SearchActionLoadSearchResults = 10;

}  // namespace orvix
