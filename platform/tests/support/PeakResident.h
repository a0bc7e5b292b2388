#pragma once
// The process's peak resident set, for tests that hold work to a bound of memory (Linux).
#include <cstddef>
#include <optional>

namespace testsupport {

// The peak resident set in bytes (VmHWM), none where it cannot be read.
std::optional<std::size_t> peakResidentBytes();
// Starts the peak afresh from the resident set now (clear_refs 5); false where that cannot be done.
bool resetPeakResident();

}  // namespace testsupport
