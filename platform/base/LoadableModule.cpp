/*
 * Locates a module file in the directory of the library that holds this code, then opens it and
 * looks up one named symbol; the path from pathBesidePlatform can go straight into
 * openModuleEntry, which reports failures as text.
 */
#include "platform/base/LoadableModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace base {

std::string pathBesidePlatform(const char* file) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&pathBesidePlatform), &info) != 0 && info.dli_fname && *info.dli_fname) {
        std::error_code ignored;
        // Resolves symbolic links, so the module is sought beside the real library file; on an
        // error canonical gives an empty path and dladdr's own is used.
        auto library = std::filesystem::canonical(info.dli_fname, ignored);
        if (library.empty()) library = info.dli_fname;
        return (library.parent_path() / file).string();
    }
    return file;
}

void* openModuleEntry(const std::string& path, const char* entryName, const char* what, std::string& failure) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        failure = std::string("the ") + what + " does not load: " + (reason ? reason : path);
        return nullptr;
    }
    void* entry = dlsym(handle, entryName);
    if (!entry) {
        failure = std::string("the ") + what + " " + path + " has no entry point";
        dlclose(handle);
    }
    return entry;
}

}  // namespace base
