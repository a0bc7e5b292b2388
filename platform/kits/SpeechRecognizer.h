#pragma once
// The speech kit's recogniser: PocketSphinx fed by GStreamer's audio input. It lives in a module of its own,
// libplatform-speech.so, that the kit loads the first time recording starts (kits/SpeechModule.h), so a program
// that never dictates does not map those libraries.
//
// This header is the whole contract between the two sides: abstract classes, plain values and the standard
// library; nothing of either side's symbols. kInterfaceVersion changes whenever anything here changes, and a
// module of another version is refused.
//
// Threads: the engine is immutable and may be used from any thread. A recognition runs on a thread of its own
// (its audio pipeline and its decoder belong to it) and calls its listener there, never on the caller's thread;
// finish() and the destructor may be called from any other thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kits::speech {

inline constexpr int kInterfaceVersion = 3;

// Where the recogniser finds its model and its sound.
struct RecognitionOptions {
    std::string acousticModel;      // a directory holding mdef, means, variances, ...
    std::string dictionary;         // pronunciations, one word a line
    std::string languageModel;      // general English: an ARPA file or its binary form
    std::string domainModel;        // report wording mixed with the general model; empty for none
    std::string domainDictionary;   // pronunciations of its words the dictionary lacks; empty for none
    double domainWeight = 0.5;      // the domain model's share of the mix
    std::optional<std::string> audioFile;  // a sound file in the microphone's place
    bool realTime = false;          // a file plays at the pace a microphone would deliver it
    // The room's noise is suppressed before the decoder hears the sound (off only to measure what it gains).
    bool suppressNoise = true;
    // The dictation session the sound comes from: a recognition of the same session as the last goes on from
    // the sound level the decoder learnt of that reader; another session's, or one of none (0), starts afresh.
    std::uint64_t session = 0;
};

// Calls come on the recognition's thread, in this order: any number of partial/final pairs, then ended once.
class RecognitionListener {
public:
    virtual ~RecognitionListener() = default;
    // Sound arrives: the recogniser listens.
    virtual void recognitionDidStartListening() = 0;
    // The words of the utterance being decoded so far (each call replaces the last).
    virtual void recognitionDidHearPartial(const std::string& words) = 0;
    // One utterance, ended by the decoder's own detection of silence (or by finish or the end of a file); never
    // empty.
    virtual void recognitionDidRecognize(const std::string& words) = 0;
    // No sound can be heard: no device, a device that failed, an audio file that does not play. Recognition
    // carries on waiting for finish, and nothing more is heard.
    virtual void recognitionDidLoseAudio(const std::string& reason, bool heardAnything) = 0;
    // The decoder does not load (a damaged model); nothing is heard.
    virtual void recognitionDidFailToLoad(const std::string& reason) = 0;
};

class Recognition {
public:
    // Stops listening, ends the utterance under way (its words are still recognised), joins the thread.
    virtual ~Recognition() = default;
    // The same as the destructor's work, earlier; the listener hears nothing after it returns.
    virtual void finish() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Checks that the model's files are there and starts listening; nullptr and the reason when it cannot. The
    // listener is held until the recognition has finished.
    virtual std::unique_ptr<Recognition> start(const RecognitionOptions& options,
                                               std::shared_ptr<RecognitionListener> listener,
                                               std::string& failure) const = 0;
};

// The module's one entry point: its engine for this interface version, or nullptr for another version.
using EntryPoint = const Engine* (*)(int interfaceVersion);
inline constexpr const char* kEntryPointName = "zt_speech_engine";

}  // namespace kits::speech
