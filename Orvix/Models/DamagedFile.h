#pragma once
// A stored file of the user's that exists but cannot be read is moved aside before the store starts empty, so the
// next save cannot overwrite what may still be recovered from it. Main thread, like the stores that call it.
#include <string>

namespace orvix {

// Renames the file to its first free "<path>.damaged" name (base::keepDamagedFile) and logs the name it was kept
// under; an error line when it could not be moved, and then the next save replaces it.
void keepDamagedFileAside(const std::string& path);

}  // namespace orvix
