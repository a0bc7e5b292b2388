/*
 * Measures peak memory through procfs, by parsing one file and writing to another.
 */
#include "support/PeakResident.h"

#include <fstream>
#include <string>

namespace testsupport {

std::optional<std::size_t> peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // stoull skips the padding and stops at the unit: "2048 kB" gives 2097152 bytes.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return std::nullopt;
}

bool resetPeakResident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

}  // namespace testsupport
