#pragma once
// Where the speech kit's recogniser finds its model and its sound. Each setting is an environment variable, else a
// user default, else found on this machine:
//   ZT_SPEECH_MODEL / "speech_model_path": a PocketSphinx model directory (an acoustic model folder, a .dict and a
//     language model); the installed en-us model by default.
//   ZT_SPEECH_REPORT_MODEL / "speech_report_model_path": an ARPA model of report wording, mixed with the general
//     one; by default the one built beside the speech module; an empty value mixes in none.
//     Its words missing from the dictionary are read from a .dict file of the same name beside it.
//   ZT_SPEECH_AUDIO_FILE / "speech_audio_file": a sound file that takes the microphone's place.
//   ZT_SPEECH_AUDIO_REALTIME / "speech_audio_realtime": that file plays at a microphone's pace.
// Main thread only (it reads the user defaults).
#include <optional>
#include <string>

#include "platform/kits/SpeechRecognizer.h"

namespace kits::speech {

// The options for the next recording, or nullopt and the reason when no model is found.
std::optional<RecognitionOptions> recognitionOptions(std::string& failure);

}  // namespace kits::speech
