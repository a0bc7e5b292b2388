#pragma once
// Spoken sound for the speech kit's tests and benchmark: phrases said by flite's voices, one after another with
// silence between them, written as one 16 kHz mono WAV file, as a reader would say them into a microphone. The few
// report words the voices say as no radiologist does ("infarct" letter by letter) are respelled for them.
#include <string>
#include <vector>

namespace testsupport {

struct SpokenPhrase {
    std::string text;
    std::string voice = "slt";  // slt, rms or awb
};

struct SpokenAudio {
    bool ok = false;
    std::string failure;
    // Seconds from the file's start to the start and the end of each phrase's speech (its first and last sound
    // above the noise floor).
    std::vector<double> speechStarts;
    std::vector<double> speechEnds;
    double duration = 0;
};

// Silence before the first phrase, between phrases and after the last: longer than the recogniser's pause.
SpokenAudio writeSpokenAudio(const std::vector<SpokenPhrase>& phrases, const std::string& path, double gap = 0.8);

// A reading room's noise: pink noise (ventilation, a workstation's fans), or babble (colleagues talking at once:
// flite's voices other than the reader's saying everyday sentences, summed).
enum class RoomNoise { pink, babble };

// The spoken file at path with a room's noise mixed in throughout, snr dB below the speech (the speech's power over
// its phrases against the noise's), written to out; its phrases' times are the spoken file's. The noise is the same
// on every run. reader is the voice of the phrases, whom the babble leaves out.
SpokenAudio mixRoomNoise(const SpokenAudio& spoken, const std::string& path, RoomNoise noise, double snr,
                         const std::string& reader, const std::string& out);

}  // namespace testsupport
