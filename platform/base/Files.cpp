/*
 * Finds the user's data directory and reads, writes and moves files with errors reported through
 * an optional Error. Both writers first fill and flush a temporary file in the destination's
 * directory and then rename it into place, so the path doesn't show half-written contents. They
 * differ in the last step: one replaces what is there, the other refuses to. The same refusing
 * rename moves items and sets damaged files aside under a free name.
 */
#include "platform/base/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace base {

namespace {

std::mutex directoryLock;
std::string directoryOverride;

// Callers that don't want details pass null. The code is an errno value, saved by the caller
// before other calls can change it.
void setError(Error* error, int code, const std::string& text) {
    if (error) *error = Error{NSPOSIXErrorDomain, code, text, {}};
}

}  // namespace

// The override comes first, then XDG_DATA_HOME if it is an absolute path, then HOME, then the
// current directory. With XDG_DATA_HOME "data" and HOME "/home/u", the relative value is ignored
// and the result lies under /home/u/.local/share. Nothing is created here; the writers make
// missing directories.
std::string userDataDirectory() {
    {
        std::lock_guard<std::mutex> guard(directoryLock);
        if (!directoryOverride.empty()) return directoryOverride;
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/orvix";
    const char* home = std::getenv("HOME");
    std::string base = (home && home[0]) ? home : ".";
    return base + "/.local/share/orvix";
}

// An empty string removes the override and brings the environment's choice back.
void setUserDataDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> guard(directoryLock);
    directoryOverride = directory;
}

// An empty file gives a value with no bytes; nullopt stands for a failure.
std::optional<Data> readFile(const std::string& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int code = errno;
        setError(error, code, "Could not open " + path + ": " + std::strerror(code));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, EIO, "Could not read " + path);
        return std::nullopt;
    }
    return Data(std::move(bytes));
}

namespace {

// The data in a new temporary file beside the path, flushed to disk; its name, or nullopt after an error.
std::optional<std::string> writeTemporaryBeside(const std::string& path, const Data& data, Error* error) {
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            setError(error, ec.value(), "Could not create the directory of " + path + ": " + ec.message());
            return std::nullopt;
        }
    }
    // Same directory means same file system, which rename(2) requires. mkstemp overwrites the six
    // X's in place, hence the writable, null-terminated copy of the name.
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        int code = errno;
        setError(error, code, "Could not create a temporary file beside " + path + ": " + std::strerror(code));
        return std::nullopt;
    }
    // errno is saved first because close and unlink may change it.
    auto fail = [&](const char* what) -> std::optional<std::string> {
        int code = errno;
        ::close(fd);
        ::unlink(name.data());
        setError(error, code, std::string("Could not ") + what + " " + path + ": " + std::strerror(code));
        return std::nullopt;
    };
    const std::uint8_t* p = data.bytes();
    std::size_t left = data.length();
    while (left > 0) {
        // write() may take fewer bytes than offered: if 4096 of 10000 are written, the pointer
        // moves on by 4096 and 5904 are left for the next round. EINTR means a signal came before
        // any byte was written, so the same call is repeated.
        ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("write");
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    // mkstemp makes the file 0600; keep that: these files hold the user's settings and server lists.
    if (::fsync(fd) != 0) return fail("flush");
    // The fail helper isn't used here, since it would close the descriptor again; Linux releases
    // it even when close() reports an error, and another thread may already have been given the
    // same number.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(name.data());
        setError(error, code, "Could not close " + path + ": " + std::strerror(code));
        return std::nullopt;
    }
    return std::string(name.data());
}

// rename(2) that never replaces: 0, or -1 with errno (EEXIST when something is at the destination). File systems
// without the kernel's no-replace rename get a hard link and an unlink, which is just as atomic for files.
int renameWithoutReplacing(const std::string& source, const std::string& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two codes can mean that the file system or kernel lacks the no-replace rename. Other
    // errors, EEXIST among them, go back to the caller with errno untouched.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link() also fails with EEXIST if the destination exists, so the fallback keeps the promise
    // not to replace.
    if (::link(source.c_str(), destination.c_str()) != 0) return -1;
    ::unlink(source.c_str());
    return 0;
}

std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The name shown to people for the folder: "/a/b/c.txt" gives "b", and a bare "c.txt" gives ".".
std::string folderName(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.filename().string();
}

}  // namespace

bool writeFileAtomically(const std::string& path, const Data& data, Error* error) {
    auto temporary = writeTemporaryBeside(path, data, error);
    if (!temporary) return false;
    // The data was flushed before this step, so the new name doesn't come to stand for contents
    // still waiting to be written. The old file is replaced whole, and its permissions aren't
    // carried over.
    if (::rename(temporary->c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary->c_str());
        setError(error, code, "Could not replace " + path + ": " + std::strerror(code));
        return false;
    }
    return true;
}

bool writeNewFileAtomically(const std::string& path, const Data& data, Error* error) {
    auto temporary = writeTemporaryBeside(path, data, error);
    if (!temporary) return false;
    // Existence is tested by the rename itself; a separate check beforehand would leave a gap in
    // which another process could create the file.
    if (renameWithoutReplacing(*temporary, path) != 0) {
        int code = errno;
        ::unlink(temporary->c_str());
        setError(error, code, "Could not create " + path + ": " + std::strerror(code));
        return false;
    }
    return true;
}

bool moveItem(const std::string& source, const std::string& destination, Error* error) {
    if (renameWithoutReplacing(source, destination) == 0) return true;
    int code = errno;
    // The texts below serve the Error alone, so they are skipped when nobody asked for one.
    if (!error) return false;
    const std::string name = lastComponent(source);
    const std::string folder = folderName(destination);
    // The description goes into both the Error's field and its user info; reason and suggestion go
    // into the user info, where localizedFailureReason() and localizedRecoverySuggestion() look
    // them up.
    std::string description, reason, suggestion;
    long long cocoaCode = NSFileWriteUnknownError;
    if (code == EEXIST) {
        cocoaCode = NSFileWriteFileExistsError;
        description = "\u201C" + name + "\u201D couldn\u2019t be moved to \u201C" + folder +
                      "\u201D because an item named \u201C" + lastComponent(destination) + "\u201D is already there.";
        reason = "An item named \u201C" + lastComponent(destination) + "\u201D already exists in this location.";
        suggestion = "To move the item, first move or remove the item that is in its way, then try again.";
    } else if (code == ENOENT) {
        cocoaCode = NSFileNoSuchFileError;
        description = "\u201C" + name + "\u201D couldn\u2019t be moved because it doesn\u2019t exist.";
        reason = "The file doesn\u2019t exist.";
        suggestion = "Check that the file is where it was expected, then try again.";
    } else {
        // This branch includes EXDEV, a move between file systems, which rename can't do; hence
        // the hint about the same disk.
        description = "\u201C" + name + "\u201D couldn\u2019t be moved to \u201C" + folder + "\u201D.";
        reason = std::strerror(code);
        suggestion = "Check that the folder can be written to and lies on the same disk, then try again.";
    }
    *error = Error{NSCocoaErrorDomain, cocoaCode, description,
                   Dictionary{{NSLocalizedDescriptionKey, description},
                              {NSLocalizedFailureReasonErrorKey, reason},
                              {NSLocalizedRecoverySuggestionErrorKey, suggestion},
                              {NSUnderlyingErrorKey, std::string(std::strerror(code))}}};
    return false;
}

bool keepDamagedFile(const std::string& path, std::string* keptAs, Error* error) {
    // Far more damaged copies than this means something rewrites the file in a loop; stop rather than fill the disk.
    constexpr int mostKept = 1000;
    for (int attempt = 1; attempt <= mostKept; ++attempt) {
        // For "list.dat" the names tried are "list.dat.damaged", "list.dat.damaged-2" and so on up
        // to "list.dat.damaged-1000".
        const std::string candidate = path + ".damaged" + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        if (renameWithoutReplacing(path, candidate) == 0) {
            if (keptAs) *keptAs = candidate;
            return true;
        }
        // Just a taken name is worth another try. Other errors, such as a missing source or no
        // permission, end the search at once.
        if (errno != EEXIST) {
            int code = errno;
            setError(error, code, "Could not keep " + path + " as " + candidate + ": " + std::strerror(code));
            return false;
        }
    }
    setError(error, EEXIST, "Could not keep " + path + ": " + std::to_string(mostKept) + " damaged copies are already there");
    return false;
}

}  // namespace base
