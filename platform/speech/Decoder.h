#pragma once
// One PocketSphinx decoder, fed 16 kHz mono S16 samples, that cuts the sound into utterances where its own voice
// activity detection hears speech end. The decoder is not thread-safe: one thread uses it at a time. Loading one
// takes a good part of a second, so a finished recognition gives its decoder back (release) and the next one of
// the same model takes it (acquire).
//
// PocketSphinx ends the process (exit) on many a damaged model file, so a model is first loaded once by a
// checker program of its own (platform-speech-check, beside the module); only a model that loads there is loaded
// here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kits/SpeechRecognizer.h"

struct ps_decoder_s;

namespace kits::speech {

// The checker program's lines on its standard output: the file it starts to load, and why a model is refused.
inline constexpr const char* kLoadingLine = "loading ";
inline constexpr const char* kFailureLine = "failure ";

class Decoder {
public:
    // A decoder of that model, or nullptr and the reason.
    static std::unique_ptr<Decoder> acquire(const RecognitionOptions& options, std::string& failure);
    static void release(std::unique_ptr<Decoder> decoder);
    // Loads without checking first: for the checker program, which may end on a damaged model. loading hears
    // each file's path before it is read, so that the file a load ended on can be named. The dictionary is read
    // and checked first (each line a word and its phones); words unfit for a medical record are left out of it.
    using Loading = std::function<void(const std::string& path)>;
    static std::unique_ptr<Decoder> load(const RecognitionOptions& options, std::string& failure,
                                         const Loading& loading = {});
    ~Decoder();

    struct Events {
        std::function<void(const std::string&)> partial;
        std::function<void(const std::string&)> utterance;
    };
    void process(const std::int16_t* samples, std::size_t count, const Events& events);
    // Ends the utterance under way (its words go to events.utterance) and starts listening for the next.
    void endUtterance(const Events& events);

private:
    Decoder() = default;
    // A recognition of options.session starts: another session's starts from the model's sound level.
    void startSession(std::uint64_t session);
    std::string hypothesis() const;

    ps_decoder_s* _ps = nullptr;
    std::string _key;
    std::uint64_t _session = 0;       // the dictation session of the last recognition
    std::vector<float> _initialLevel;  // the model's estimate of the cepstral mean
    bool _inSpeech = false;
    std::size_t _samplesSincePartial = 0;
    std::string _lastPartial;
};

}  // namespace kits::speech
