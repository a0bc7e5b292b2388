#pragma once
// Finds and loads the media module (see graphics/MediaCodecs.h) the first time a clip, a PDF, a TIFF or a BMP picture
// is opened: libplatform-media.so beside the platform library itself. Loading happens once per process and the module
// stays loaded until the process ends; a module that is missing, does not load (a library it needs is absent) or
// has another interface version is remembered as such, and every later call answers the same reason at once, so
// the content reports an error and nothing else changes.
//
// Any thread; the first call loads under a lock while later calls wait for it.
#include <optional>
#include <string>

#include "platform/graphics/MediaCodecs.h"

namespace ui::media {

// The module's codecs, or nullptr with the reason in failure (when given).
const Codecs* codecs(std::string* failure = nullptr);

// The file the module is loaded from.
std::string modulePath();

// For tests: loads the module from this file instead (nullopt: the usual one) and forgets what was loaded before,
// as if the process started afresh. Not for use while another thread opens content.
void setModulePathForTesting(std::optional<std::string> path);

}  // namespace ui::media
