/*
 * Speaks written phrases with flite into one 16-bit mono 16 kHz WAV file, and can lay pink noise
 * or babble under such a file at a chosen signal-to-noise ratio. writeSpokenAudio comes first: it
 * joins the phrases with silence and notes, in seconds, where the speech in each starts and ends.
 * mixRoomNoise then needs that same result and file, since it measures the speech level only
 * inside those intervals. Both report trouble through the result's failure text rather than by
 * throwing it themselves.
 */
#include "kits/SpokenAudio.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "platform/base/TextValues.h"

extern char** environ;

namespace testsupport {

namespace {

// Samples a second. readSamples refuses a file of another rate, so sample counts and seconds
// convert through this one number throughout.
constexpr int kRate = 16000;
// A sample quieter than this is the silence between phrases.
constexpr int kNoiseFloor = 300;

// The words flite's voices say as no radiologist does, each respelled so that they say it as one does: they spell
// "infarct" out letter by letter, drop the plural of "defects", say "ureter" as "etter" and "picc" (a "pick" line)
// as its letters, and "ett" as a word. What is heard is still compared with the phrase as written.
std::string asARadiologistSaysIt(const std::string& text) {
    // The keys are whole words in lower case, as the lookup lowercases the word first; a new entry
    // with a capital would never match.
    static const std::map<std::string, std::string> respelled = {
        {"infarct", "infarkt"}, {"infarcts", "infarktes"}, {"defects", "dee fects"}, {"ureter", "yooreeter"},
        {"ureters", "yooreeters"}, {"picc", "pick"}, {"ett", "e t t"},
    };
    std::string said, word;
    // Ends the run of letters gathered so far. A word not in the table keeps its own capitals, and
    // an empty run adds nothing, so neighbouring spaces or punctuation do no harm.
    auto flush = [&] {
        const auto found = respelled.find(base::asciiLowercased(word));
        said += found != respelled.end() ? found->second : word;
        word.clear();
    };
    for (char c : text) {
        // The cast keeps isalpha defined for bytes above 127, which may be negative as char.
        // Anything but a letter ends the word and is copied as it is: "PICC, left" becomes "pick,
        // left".
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        flush();
        said += c;
    }
    // A text ending in a letter still holds its last word here; without this call "small infarct"
    // would lose "infarct".
    flush();
    return said;
}

bool runFlite(const SpokenPhrase& phrase, const std::string& out) {
    // The arguments go to flite directly, with no shell between, so quotes and spaces in a phrase
    // need no escaping. argv points into these strings, so args must stay unchanged until the
    // spawn.
    std::vector<std::string> args = {"flite", "-voice", phrase.voice, "-t", asARadiologistSaysIt(phrase.text), "-o", out};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks flite up in PATH and returns an error number, not -1, when it fails.
    if (posix_spawnp(&pid, "flite", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies the bytes because a chunk's field need not be aligned for a 32-bit read. The caller
// checks that four bytes remain at the offset.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The samples of a 16-bit mono 16 kHz WAV file, or none.
bool readSamples(const std::string& path, std::vector<std::int16_t>& samples) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    // Walks the chunks that follow the 12-byte RIFF header, each an eight-byte id and size and
    // then its body, so extra chunks before the samples are passed over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = read32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) return false;
        if (id == "fmt " && size >= 16) {
            std::uint16_t channels = 0, bits = 0;
            std::memcpy(&channels, bytes.data() + body + 2, 2);
            std::memcpy(&bits, bytes.data() + body + 14, 2);
            // Samples are taken only once a format chunk has matched; a data chunk met before that
            // is skipped like an unknown one.
            format = channels == 1 && bits == 16 && read32(bytes, body + 4) == kRate;
        } else if (id == "data" && format) {
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            return true;
        }
        // RIFF pads a chunk of odd size to an even one: a body of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    return false;
}

void put32(std::ofstream& out, std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); }
void put16(std::ofstream& out, std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); }

bool writeSamples(const std::vector<std::int16_t>& samples, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. One second of sound gives 32000 + 36 = 32036.
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    // Closing flushes the buffer, so a write that fails only then still shows in the returned
    // state.
    out.close();
    return static_cast<bool>(out);
}

// Pink noise (power falling 3 dB an octave): white noise through Paul Kellet's filter.
std::vector<double> pinkNoise(std::size_t count) {
    // The fixed seed gives the same noise on each run, so results can be compared between runs.
    std::mt19937 random(83);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> noise(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& sample : noise) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        sample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after the sum, so that each sample takes this term from the white value before it.
        b6 = w * 0.115926;
    }
    return noise;
}

// Colleagues talking: each of the other voices says the sentences in turn, from its own place in them and with
// short pauses, over the whole length, and the talkers are summed.
bool babbleNoise(std::size_t count, const std::string& reader, const std::string& scratch, std::vector<double>& noise) {
    static const char* const sentences[] = {
        "did you see the game last night, it went into overtime again",
        "the coffee machine on the third floor is broken since monday",
        "can you cover my shift on friday afternoon if the list is short",
        "we are meeting the new residents in the conference room at noon",
        "the parking garage was full so I had to walk from the other side",
        "my daughter starts school next week and we still need her books",
        "the printer keeps jamming whenever someone sends a large file",
        "let us grab lunch after the morning session if there is time",
    };
    noise.assign(count, 0.0);
    std::size_t talker = 0;
    for (const char* voice : {"kal16", "awb", "rms", "slt"}) {
        // The reader's own voice stays out of the babble, and talker counts only the voices used.
        if (reader == voice) continue;
        std::vector<std::int16_t> said;
        for (std::size_t k = 0; k < std::size(sentences); ++k) {
            std::vector<std::int16_t> samples;
            // Each talker begins three sentences after the one before: the second at index 3, the
            // third at index 6.
            const std::size_t which = (k + 3 * talker) % std::size(sentences);
            if (!runFlite({sentences[which], voice}, scratch) || !readSamples(scratch, samples)) return false;
            said.insert(said.end(), samples.begin(), samples.end());
            said.insert(said.end(), static_cast<std::size_t>(0.15 * kRate), 0);
        }
        // Shifts the talkers by thirds of their own length. The modulo below repeats a voice that
        // is shorter than the recording.
        const std::size_t offset = talker * said.size() / 3;
        for (std::size_t i = 0; i < count; ++i) noise[i] += said[(i + offset) % said.size()];
        ++talker;
    }
    std::filesystem::remove(scratch);
    return true;
}

}  // namespace

SpokenAudio writeSpokenAudio(const std::vector<SpokenPhrase>& phrases, const std::string& path, double gap) {
    SpokenAudio result;
    // The file opens with this much silence and each phrase is followed by as much; gap must not
    // be negative.
    const std::size_t silence = static_cast<std::size_t>(gap * kRate);
    std::vector<std::int16_t> all(silence, 0);
    const std::string phraseFile = path + ".phrase.wav";
    for (const auto& phrase : phrases) {
        std::vector<std::int16_t> samples;
        if (!runFlite(phrase, phraseFile) || !readSamples(phraseFile, samples)) {
            result.failure = "flite does not say \"" + phrase.text + "\" with the voice " + phrase.voice;
            std::filesystem::remove(phraseFile);
            return result;
        }
        // Trims flite's own quiet edges from the times alone; the samples are joined whole. The
        // end is found first, so a phrase that is quiet throughout gives an empty interval.
        std::size_t first = 0, last = samples.size();
        while (last > 0 && std::abs(samples[last - 1]) < kNoiseFloor) --last;
        while (first < last && std::abs(samples[first]) < kNoiseFloor) ++first;
        // Both times must be taken before the phrase is appended, while the size of all is still
        // its starting point. With a gap of 1 second and 800 quiet samples, speech starts at 16800
        // / 16000 = 1.05.
        result.speechStarts.push_back(static_cast<double>(all.size() + first) / kRate);
        result.speechEnds.push_back(static_cast<double>(all.size() + last) / kRate);
        all.insert(all.end(), samples.begin(), samples.end());
        all.insert(all.end(), silence, 0);
    }
    std::filesystem::remove(phraseFile);
    result.ok = writeSamples(all, path);
    if (!result.ok) result.failure = "the spoken audio does not write to " + path;
    result.duration = static_cast<double>(all.size()) / kRate;
    return result;
}

SpokenAudio mixRoomNoise(const SpokenAudio& spoken, const std::string& path, RoomNoise kind, double snr,
                         const std::string& reader, const std::string& out) {
    // The mix keeps the number of samples, so the times and duration copied here hold for the new
    // file too.
    SpokenAudio result = spoken;
    result.ok = false;
    std::vector<std::int16_t> samples;
    if (!readSamples(path, samples)) {
        result.failure = "the spoken audio " + path + " does not read";
        return result;
    }
    std::vector<double> noise;
    if (kind == RoomNoise::pink) {
        noise = pinkNoise(samples.size());
    } else if (!babbleNoise(samples.size(), reader, out + ".talker.wav", noise)) {
        result.failure = "flite does not say the babble's sentences";
        return result;
    }
    double speech = 0, heard = 0, power = 0;
    for (std::size_t k = 0; k < spoken.speechStarts.size(); ++k) {
        const auto from = static_cast<std::size_t>(spoken.speechStarts[k] * kRate);
        const auto to = std::min(samples.size(), static_cast<std::size_t>(spoken.speechEnds[k] * kRate));
        for (std::size_t i = from; i < to; ++i) speech += static_cast<double>(samples[i]) * samples[i];
        heard += static_cast<double>(to - from);
    }
    for (const double n : noise) power += n * n;
    if (heard == 0 || power == 0) {
        result.failure = "the spoken audio " + path + " holds no speech to mix noise under";
        return result;
    }
    // Scales the noise so that mean speech power over mean noise power equals the ratio in
    // decibels. At 20 dB, speech power 4000000 and noise power 1 give sqrt(4000000 / 100) = 200.
    // Silence between phrases is left out of the speech mean, so a longer gap does not weaken the
    // noise.
    const double gain = std::sqrt(speech / heard / (power / static_cast<double>(noise.size())) / std::pow(10.0, snr / 10));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(samples[i] + gain * noise[i], -32768.0, 32767.0));
    result.ok = writeSamples(samples, out);
    if (!result.ok) result.failure = "the noisy audio does not write to " + out;
    return result;
}

}  // namespace testsupport
