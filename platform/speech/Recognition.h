#pragma once
// The module's side of kits/SpeechRecognizer.h.
#include <memory>
#include <string>

#include "platform/kits/SpeechRecognizer.h"

namespace kits::speech {

std::unique_ptr<Recognition> startRecognition(const RecognitionOptions& options,
                                              std::shared_ptr<RecognitionListener> listener, std::string& failure);

}  // namespace kits::speech
