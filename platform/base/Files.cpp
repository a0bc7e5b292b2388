#include "base/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

void setError(Error* error, int code, const std::string& text) {
    if (error) *error = Error{NSPOSIXErrorDomain, code, text, {}};
}

}  // namespace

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

void setUserDataDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> guard(directoryLock);
    directoryOverride = directory;
}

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

bool writeFileAtomically(const std::string& path, const Data& data, Error* error) {
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            setError(error, ec.value(), "Could not create the directory of " + path + ": " + ec.message());
            return false;
        }
    }
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        int code = errno;
        setError(error, code, "Could not create a temporary file beside " + path + ": " + std::strerror(code));
        return false;
    }
    auto fail = [&](const char* what) {
        int code = errno;
        ::close(fd);
        ::unlink(name.data());
        setError(error, code, std::string("Could not ") + what + " " + path + ": " + std::strerror(code));
        return false;
    };
    const std::uint8_t* p = data.bytes();
    std::size_t left = data.length();
    while (left > 0) {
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
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(name.data());
        setError(error, code, "Could not close " + path + ": " + std::strerror(code));
        return false;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(name.data());
        setError(error, code, "Could not replace " + path + ": " + std::strerror(code));
        return false;
    }
    return true;
}

}  // namespace base
