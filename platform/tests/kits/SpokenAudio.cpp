#include "kits/SpokenAudio.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/base/TextValues.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr int kRate = 16000;
// A sample quieter than this is the silence between phrases.
constexpr int kNoiseFloor = 300;

// The words flite's voices say as no radiologist does, each respelled so that they say it as one does: they spell
// "infarct" out letter by letter, drop the plural of "defects", say "ureter" as "etter" and "picc" (a "pick" line)
// as its letters, and "ett" as a word. What is heard is still compared with the phrase as written.
std::string asARadiologistSaysIt(const std::string& text) {
    static const std::map<std::string, std::string> respelled = {
        {"infarct", "infarkt"}, {"infarcts", "infarktes"}, {"defects", "dee fects"}, {"ureter", "yooreeter"},
        {"ureters", "yooreeters"}, {"picc", "pick"}, {"ett", "e t t"},
    };
    std::string said, word;
    auto flush = [&] {
        const auto found = respelled.find(base::asciiLowercased(word));
        said += found != respelled.end() ? found->second : word;
        word.clear();
    };
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        flush();
        said += c;
    }
    flush();
    return said;
}

bool runFlite(const SpokenPhrase& phrase, const std::string& out) {
    std::vector<std::string> args = {"flite", "-voice", phrase.voice, "-t", asARadiologistSaysIt(phrase.text), "-o", out};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "flite", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = read32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) return false;
        if (id == "fmt " && size >= 16) {
            std::uint16_t channels = 0, bits = 0;
            std::memcpy(&channels, bytes.data() + body + 2, 2);
            std::memcpy(&bits, bytes.data() + body + 14, 2);
            format = channels == 1 && bits == 16 && read32(bytes, body + 4) == kRate;
        } else if (id == "data" && format) {
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

void put32(std::ofstream& out, std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); }
void put16(std::ofstream& out, std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); }

}  // namespace

SpokenAudio writeSpokenAudio(const std::vector<SpokenPhrase>& phrases, const std::string& path, double gap) {
    SpokenAudio result;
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
        std::size_t first = 0, last = samples.size();
        while (last > 0 && std::abs(samples[last - 1]) < kNoiseFloor) --last;
        while (first < last && std::abs(samples[first]) < kNoiseFloor) ++first;
        result.speechStarts.push_back(static_cast<double>(all.size() + first) / kRate);
        result.speechEnds.push_back(static_cast<double>(all.size() + last) / kRate);
        all.insert(all.end(), samples.begin(), samples.end());
        all.insert(all.end(), silence, 0);
    }
    std::filesystem::remove(phraseFile);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t bytes = static_cast<std::uint32_t>(all.size() * 2);
    out.write("RIFF", 4);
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
    out.write(reinterpret_cast<const char*>(all.data()), bytes);
    out.close();
    result.ok = static_cast<bool>(out);
    if (!result.ok) result.failure = "the spoken audio does not write to " + path;
    result.duration = static_cast<double>(all.size()) / kRate;
    return result;
}

}  // namespace testsupport
