#pragma once

namespace orvix {
// Registers with the operation service the kinds of the study lists: search results (6) and related search results
// (7, in the same slot), the series list (8), thumbnails (10), the instance list (11) and structured reports (16).
void registerListOperationKinds();

}  // namespace orvix
