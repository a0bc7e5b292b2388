/*
 * Tries to move a damaged file aside and reports the outcome in the log alone, so a caller cannot
 * tell whether it worked.
 */
#include "Orvix/Models/DamagedFile.h"

#include "Orvix/Logging/Logger.h"
#include "platform/base/Files.h"

namespace orvix {

void keepDamagedFileAside(const std::string& path) {
    std::string kept;
    base::Error error;
    if (base::keepDamagedFile(path, &kept, &error))
        Logger::logInfo("Kept the damaged file " + path + " as " + kept);
    else
        Logger::logError("Could not keep the damaged file aside, the next save replaces it: " + error.localizedDescription);
}

}  // namespace orvix
