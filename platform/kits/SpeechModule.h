#pragma once
// Finds and loads the speech module (see kits/SpeechRecognizer.h) the first time recording starts:
// libplatform-speech.so beside the platform library itself. Loading happens once per process and the module stays
// loaded until the process ends; a module that is missing, does not load or has another interface version is
// remembered as such, and every later call answers the same reason at once.
//
// Any thread; the first call loads under a lock while later calls wait for it.
#include <optional>
#include <string>

#include "platform/kits/SpeechRecognizer.h"

namespace kits::speech {

// The module's engine, or nullptr with the reason in failure (when given).
const Engine* engine(std::string* failure = nullptr);

// The file the module is loaded from; what it was built with (the report wording's model) lies beside it.
std::string modulePath();

// For tests: loads the module from this file instead (nullopt: the usual one) and forgets what was loaded before.
// Not for use while recording.
void setModulePathForTesting(std::optional<std::string> path);

}  // namespace kits::speech
