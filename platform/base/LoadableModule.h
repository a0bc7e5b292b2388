#pragma once
// Modules of the platform that load on first use (media decoders, speech, video calls), so that a program maps their
// libraries only once it needs them. A module lies beside the platform library and names one entry point.
//
// The module is opened with every library it needs bound now (a missing one is the open's failure, not a later
// crash) and stays loaded for the process's life: the libraries behind it keep state of their own.
#include <string>

namespace base {

// The path of a module file in the platform library's own directory (the file name alone where that is unknown).
std::string pathBesidePlatform(const char* file);

// Opens the module at path and finds its entry point; nullptr with the reason in failure (naming the module by
// what, "the media module does not load: ...") when either fails.
void* openModuleEntry(const std::string& path, const char* entryName, const char* what, std::string& failure);

}  // namespace base
