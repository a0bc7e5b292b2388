#pragma once
// The files the application keeps, and writing them safely.
//
// Writes go to a temporary file in the same directory that is flushed and then renamed over the old file, so a
// crash leaves either the old or the new file, never half of one. Safe on any thread; writers of the same path
// must agree among themselves (the last rename wins).
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"

namespace base {

inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

// $XDG_DATA_HOME/orvix, or ~/.local/share/orvix when XDG_DATA_HOME is unset or not absolute.
std::string userDataDirectory();
// Tests point it elsewhere; an empty path restores the default.
void setUserDataDirectory(const std::string& directory);

// The whole file; nullopt (and an error in NSPOSIXErrorDomain) when it cannot be read.
std::optional<Data> readFile(const std::string& path, Error* error = nullptr);
// Creates missing parent directories.
bool writeFileAtomically(const std::string& path, const Data& data, Error* error = nullptr);
// The same, except that it fails (EEXIST) when something is already at the path, which then stays as it was.
bool writeNewFileAtomically(const std::string& path, const Data& data, Error* error = nullptr);

// Moves a file to another path of the same file system in one step. It fails when something is already at the
// destination (which stays as it was, and so does the source) or the source cannot be moved; the error is one of
// NSCocoaErrorDomain whose user info carries a description, a failure reason and a recovery suggestion.
bool moveItem(const std::string& source, const std::string& destination, Error* error = nullptr);

// Moves a stored file that cannot be read as what it should hold out of the way, in one step, to the first free
// name of "<path>.damaged", "<path>.damaged-2", ... beside it, so the next save writes a fresh file while the old
// bytes stay for recovery. An earlier damaged file is never replaced. On success the name it now has goes to
// keptAs (when given); false and an error in NSPOSIXErrorDomain when it could not be moved, and then it stays.
bool keepDamagedFile(const std::string& path, std::string* keptAs, Error* error = nullptr);

}  // namespace base
