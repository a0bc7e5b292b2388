// The speech kit's recogniser on spoken radiology phrases, said by each of flite's voices installed (kal in its
// 16 kHz form, awb, rms, slt; kits/SpokenAudio respells for them the few words they say as no radiologist does), in
// five sets: the bench's own phrases, of the kind the report corpus holds, and three
// of held-out phrases, all kept out of the model built from the corpus: speech/held-out-phrases.txt, written apart
// from the corpus; speech/held-out-new-wording.txt, in wording the corpus does not use; and
// speech/held-out-unseen.txt, written without sight of the corpus or its lexicon; and a tuning set,
// speech/tuning-phrases.txt, written apart from the corpus and kept out of the model in the same way, whose errors
// may be studied while tuning the recogniser (the held-out sets' never are: they give overall figures only). Each
// set is heard in a quiet room and, the held-out and tuning sets, in a reading room's noise mixed into the same
// recording as a headset hears it (kits/SpokenAudio): pink noise (ventilation, fans) and babble (the other voices
// talking at once) at 20 and 10 dB below the speech, through the kit's noise suppressor and, to show what it gains,
// without it:
// - BM_WordAccuracy: 1 - word error rate over all phrases (per voice, and over all of them), each voice in a
//   recognition of its own, which starts from the model's sound level as a new reader's session does (so a voice's
//   figure does not depend on the voice heard before it), and the real-time
//   factor of decoding (decoding time over the sound's length), for the stock general model alone (the baseline)
//   and mixed with the report wording, with the process's peak memory (so far in the run: run one alone for its
//   own), and the words unfit for a medical record that were written (unfit_words). What was heard and what was
//   said are compared in their written forms mapped back to words: case and marks aside, figures and
//   abbreviations as the words they stand for.
// - BM_UtteranceToSection: from the end of a phrase's speech to its text in the focused section, through the kit
//   (file at a microphone's pace, noise suppressor, recogniser, main thread, voice-UI controller), in a quiet room
//   and with pink noise at 20 dB, median and worst in ms over the phrases whose text lands after their speech
//   ends, and the peak memory. The recogniser may end an utterance
//   before a phrase's faint last sound (a final consonant that the file counts as speech and the recogniser's
//   voice detector as silence), so that its text lands while the phrase is still heard: such phrases are counted
//   apart (phrases_before_end, and most_before_end_ms, how far before their end the text came), as are phrases
//   no text answered (phrases_unanswered).
// Counters carry the figures; each benchmark runs once, as a fixed recording is decoded the same way every time.
// ZT_BENCH_SPEECH_VOICES (say "awb,slt") scores only the voices it names, and --benchmark_filter one phrase set
// ("BM_WordAccuracy/report_wording:1/phrases:4/"), for quicker runs while tuning; ZT_BENCH_SPEECH_SHOW_ERRORS=1
// lists the words misheard in the bench's own phrases and the tuning set (and never in a held-out set).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/kits/SpeechModule.h"
#include "platform/kits/SpeechSession.h"
#include "platform/kits/SpeechSettings.h"
#include "platform/kits/SpeechUnfitWords.h"
#include "platform/kits/SpeechView.h"
#include "platform/kits/SpeechWrittenForm.h"
#include "kits/SpokenAudio.h"
#include "platform/kits/VuiController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPhrases[] = {
    "the lungs are clear",
    "findings",
    "small nodule in the right lower lobe",
    "there is a small pleural effusion on the left",
    "no acute intracranial hemorrhage",
    "the heart size is normal",
    "no evidence of pneumothorax",
    "mild degenerative changes of the lumbar spine",
    "the liver is normal in size and attenuation",
    "no focal consolidation",
    "impressions",
    "clinical history",
    "stable appearance compared with the prior study",
    "there is no free fluid in the pelvis",
    "the kidneys are unremarkable",
    "mild cardiomegaly without pulmonary edema",
    "the gallbladder contains several small stones",
    "no fracture or dislocation is seen",
    "the visualized bowel loops are not dilated",
    "there is mild thickening of the bronchial walls",
    "the spleen is not enlarged",
    "the aorta is normal in caliber",
    "no suspicious mass is identified",
    "recommend follow up in three months",
};

std::vector<std::string> phrasesOf(const char* path) {
    std::vector<std::string> phrases;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.front() != '#') phrases.push_back(line);
    return phrases;
}

const std::vector<std::string>& phraseSet(int set) {
    static const std::vector<std::string> bench(std::begin(kPhrases), std::end(kPhrases));
    static const std::vector<std::string> heldOut = phrasesOf(ZT_SPEECH_HELD_OUT_PHRASES);
    static const std::vector<std::string> newWording = phrasesOf(ZT_SPEECH_HELD_OUT_NEW_WORDING);
    static const std::vector<std::string> unseen = phrasesOf(ZT_SPEECH_HELD_OUT_UNSEEN);
    static const std::vector<std::string> tuning = phrasesOf(ZT_SPEECH_TUNING_PHRASES);
    return set == 0 ? bench : set == 1 ? heldOut : set == 2 ? newWording : set == 3 ? unseen : tuning;
}

// kal in its 16 kHz form, the rate the recogniser hears.
constexpr const char* kVoices[] = {"kal16", "awb", "rms", "slt"};

// The voices to score: all of them, or those ZT_BENCH_SPEECH_VOICES names (a comma-separated list), for a quicker
// run while tuning.
bool voiceChosen(const std::string& voice) {
    const char* chosen = std::getenv("ZT_BENCH_SPEECH_VOICES");
    if (!chosen || !*chosen) return true;
    std::istringstream names(chosen);
    for (std::string name; std::getline(names, name, ',');)
        if (name == voice) return true;
    return false;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string numberWords(int n) {
    static const char* const ones[] = {"zero",    "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (n < 20) return ones[n];
    if (n < 100) return std::string(tens[n / 10]) + (n % 10 ? std::string(" ") + ones[n % 10] : "");
    return std::string(ones[n / 100]) + " hundred" + (n % 100 ? " " + numberWords(n % 100) : "");
}

// Written text as the words said: lower case, no marks, figures and abbreviations as words.
std::vector<std::string> saidWords(const std::string& written) {
    static const std::map<std::string, std::string> abbreviations = {
        {"mm", "millimeters"}, {"cm", "centimeters"}, {"ml", "milliliters"}, {"hu", "hounsfield units"},
        {"x", "by"},          {"ct", "c t"},         {"mri", "mri"},        {"x-ray", "x ray"},
        {"x-rays", "x rays"},
    };
    std::string text;
    for (char c : written) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%') text += " percent";
        else if (std::isalnum(u) || c == '-' || c == '\'' || c == '.') text += static_cast<char>(std::tolower(u));
        else text += ' ';
    }
    std::vector<std::string> words;
    for (std::string word : wordsOf(text)) {
        while (!word.empty() && word.back() == '.') word.pop_back();
        if (word.empty()) continue;
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            const auto dot = word.find('.');
            std::string said = numberWords(std::stoi(word.substr(0, dot)));
            if (dot != std::string::npos)
                for (char digit : word.substr(dot + 1)) said += " " + numberWords(digit - '0');
            for (auto& w : wordsOf(said)) words.push_back(w);
            continue;
        }
        auto found = abbreviations.find(word);
        for (auto& w : wordsOf(found != abbreviations.end() ? found->second : word)) words.push_back(w);
    }
    // A unit after "one" is said in the singular.
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i - 1] == "one" && (words[i] == "millimeters" || words[i] == "centimeters" || words[i] == "milliliters"))
            words[i].pop_back();
    return words;
}

std::vector<std::string> comparable(const std::string& spoken) {
    return saidWords(kits::speech::writtenForm(spoken, true));
}

std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The words that differ between what was said and what was heard, each difference with a word of context either
// side: "said: mild [bibasilar] atelectasis | heard: mild [by the seller] atelectasis".
std::vector<std::string> differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> cost(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) cost[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) cost[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                                   cost[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    // Walk back to pairs of matched positions; the runs between matches are the differences.
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1] && cost[i][j] == cost[i - 1][j - 1]) {
            matches.emplace_back(--i, --j);
        } else if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + 1) {
            --i, --j;
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(matches.begin(), matches.end());
    matches.emplace_back(n, m);
    auto span = [](const std::vector<std::string>& words, std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t k = from; k < to; ++k) text += (text.empty() ? "" : " ") + words[k];
        return text;
    };
    std::vector<std::string> found;
    std::size_t i = 0, j = 0;
    for (const auto& [mi, mj] : matches) {
        if (mi > i || mj > j) {
            const std::string before = i > 0 ? a[i - 1] + " " : "";
            const std::string after = mi < n ? " " + a[mi] : "";
            found.push_back("said: " + before + "[" + span(a, i, mi) + "]" + after + " | heard: " + before + "[" +
                            span(b, j, mj) + "]" + after);
        }
        i = mi + 1;
        j = mj + 1;
    }
    return found;
}

struct SpokenFile {
    std::string path;
    testsupport::SpokenAudio audio;
};

// The rooms a phrase set is heard in: quiet, then a room's noise mixed into the same recording.
struct Room {
    const char* name;
    testsupport::RoomNoise noise;
    double snr;  // dB; 0 for a quiet room
};
constexpr Room kRooms[] = {
    {"clean", testsupport::RoomNoise::pink, 0},       {"pink20", testsupport::RoomNoise::pink, 20},
    {"pink10", testsupport::RoomNoise::pink, 10},     {"babble20", testsupport::RoomNoise::babble, 20},
    {"babble10", testsupport::RoomNoise::babble, 10},
};

// The run's recordings, removed when it ends: a whole run writes some hundreds of megabytes of them.
struct SpokenFiles {
    std::map<std::string, SpokenFile> byName;
    ~SpokenFiles() {
        std::error_code ignored;
        for (const auto& [name, file] : byName) std::filesystem::remove(file.path, ignored);
    }
};

// One file per phrase set, voice and room, made once per run.
const SpokenFile& spoken(int set, const std::string& voice, int room = 0) {
    static SpokenFiles files;
    auto& file = files.byName[std::to_string(set) + voice + kRooms[room].name];
    if (file.path.empty()) {
        file.path = (std::filesystem::temp_directory_path() / ("bench-speech-" + std::to_string(getpid()) + "-" +
                                                               std::to_string(set) + "-" + voice + "-" +
                                                               kRooms[room].name + ".wav")).string();
        if (room == 0) {
            std::vector<testsupport::SpokenPhrase> phrases;
            for (const auto& phrase : phraseSet(set)) phrases.push_back({phrase, voice});
            file.audio = testsupport::writeSpokenAudio(phrases, file.path);
        } else {
            const auto& quiet = spoken(set, voice);
            file.audio = quiet.audio.ok ? testsupport::mixRoomNoise(quiet.audio, quiet.path, kRooms[room].noise,
                                                                    kRooms[room].snr, voice, file.path)
                                        : quiet.audio;
        }
    }
    return file;
}

// Collects what the recogniser hears, on its thread.
class Collector final : public kits::speech::RecognitionListener {
public:
    void recognitionDidStartListening() override {}
    void recognitionDidHearPartial(const std::string&) override {}
    void recognitionDidRecognize(const std::string& words) override {
        std::lock_guard guard(lock);
        heard += words + " ";
        ++utterances;
        lastAt = Clock::now();
        changed.notify_all();
    }
    void recognitionDidLoseAudio(const std::string& reason, bool) override { fail(reason); }
    void recognitionDidFailToLoad(const std::string& reason) override { fail(reason); }
    void fail(const std::string& reason) {
        std::lock_guard guard(lock);
        failure = reason;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::string heard;
    std::size_t utterances = 0;
    Clock::time_point lastAt;
    std::string failure;
};

void BM_WordAccuracy(benchmark::State& state) {
    const bool mixed = state.range(0) != 0;
    const int set = static_cast<int>(state.range(1));
    const int room = static_cast<int>(state.range(2));
    std::string failure;
    auto options = kits::speech::recognitionOptions(failure);
    const kits::speech::Engine* engine = options ? kits::speech::engine(&failure) : nullptr;
    if (!engine) return state.SkipWithError(failure.c_str());
    options->suppressNoise = state.range(3) != 0;
    if (!mixed) {
        options->domainModel.clear();
        options->domainDictionary.clear();
    }
    std::vector<std::string> reference;
    for (const auto& phrase : phraseSet(set))
        for (auto& word : comparable(phrase)) reference.push_back(word);
    std::size_t errors = 0, words = 0, phrases = 0, unfit = 0;
    double decoding = 0, sound = 0, cpu = 0;
    for (auto _ : state) {
        bool loaded = false;
        for (const char* voice : kVoices) {
            if (!voiceChosen(voice)) continue;
            const auto& file = spoken(set, voice, room);
            if (!file.audio.ok) return state.SkipWithError(file.audio.failure.c_str());
            options->audioFile = file.path;
            // Once to load the decoder, then each voice timed.
            for (int pass = loaded ? 1 : 0; pass < 2; ++pass) {
                loaded = true;
                auto collector = std::make_shared<Collector>();
                const double cpuBegin = processSeconds();
                const auto begin = Clock::now();
                auto recognition = engine->start(*options, collector, failure);
                if (!recognition) return state.SkipWithError(failure.c_str());
                std::unique_lock guard(collector->lock);
                // The whole file is decoded when no utterance has come for a while (long enough that a loaded
                // machine's decoding, lagging the file, is not cut short); the time is the last one's.
                for (std::size_t seen = 0;;) {
                    seen = collector->utterances;
                    const bool more = collector->changed.wait_for(guard, std::chrono::seconds(10), [&] {
                        return !collector->failure.empty() || collector->utterances != seen;
                    });
                    if (!more || !collector->failure.empty()) break;
                }
                const double elapsed = std::chrono::duration<double>(collector->lastAt - begin).count();
                const double used = processSeconds() - cpuBegin;
                guard.unlock();
                recognition->finish();
                if (!collector->failure.empty()) return state.SkipWithError(collector->failure.c_str());
                if (pass == 0) continue;
                const auto heard = comparable(collector->heard);
                for (const auto& word : wordsOf(collector->heard)) unfit += kits::speech::isUnfitWord(word) ? 1 : 0;
                const std::size_t wrong = editDistance(reference, heard);
                // ZT_BENCH_SPEECH_SHOW_ERRORS=1 lists what was misheard, for the sets that may be studied only:
                // the bench's own phrases and the tuning set.
                if (const char* show = std::getenv("ZT_BENCH_SPEECH_SHOW_ERRORS");
                    show && std::string(show) == "1" && (set == 0 || set == 4) && mixed)
                    for (const auto& difference : differences(reference, heard))
                        std::fprintf(stderr, "%s %s\n", voice, difference.c_str());
                state.counters[std::string("word_accuracy_") + voice] =
                    1.0 - static_cast<double>(wrong) / static_cast<double>(reference.size());
                errors += wrong;
                words += reference.size();
                phrases += phraseSet(set).size();
                decoding += elapsed;
                cpu += used;
                sound += file.audio.duration;
            }
        }
    }
    state.counters["word_accuracy"] = 1.0 - static_cast<double>(errors) / static_cast<double>(words);
    state.counters["real_time_factor"] = decoding / sound;
    // The same in the process's CPU time, which a busy machine does not stretch.
    state.counters["real_time_factor_cpu"] = cpu / sound;
    state.counters["phrases"] = static_cast<double>(phrases);
    state.counters["unfit_words"] = static_cast<double>(unfit);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// phrases: 0 the bench's own, 1 the held-out ones, 2 the held-out ones in new wording, 3 the ones written unseen,
// 4 the tuning set; room: 0 quiet, 1 pink noise at 20 dB SNR, 2 at 10 dB, 3 babble at 20 dB, 4 at 10 dB (kRooms);
// suppressor: the noise suppressor in the chain (1), or not (0, to show what it gains).
void wordAccuracyRuns(benchmark::internal::Benchmark* bench) {
    for (int mixed : {0, 1})
        for (int set : {0, 1, 2, 3, 4}) bench->Args({mixed, set, 0, 1});
    for (int mixed : {0, 1})
        for (int set : {1, 2, 3, 4})
            for (int room : {1, 2, 3, 4}) bench->Args({mixed, set, room, 1});
    for (int room : {0, 1, 2, 3, 4}) bench->Args({1, 1, room, 0});
}
BENCHMARK(BM_WordAccuracy)
    ->ArgNames({"report_wording", "phrases", "room", "suppressor"})
    ->Apply(wordAccuracyRuns)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

struct PhraseFigures {
    std::vector<double> latencies;  // seconds from a phrase's speech end to its text
    std::vector<double> beforeEnd;  // seconds by which a phrase's text came before its speech ended
    std::size_t unanswered = 0;     // phrases no text came for
};

// Each phrase is answered by the first text that lands after its speech ends and before the next phrase's ends: its
// latency. A phrase with no such text was ended by the recogniser before its faint last sound, its text landing while
// it was still heard: that text comes before the phrase's end, not after the one before, and is counted apart, so a
// phrase cut early never reads as the one before answered late. landings are in seconds of the file, in order.
void phraseLatencies(const testsupport::SpokenAudio& audio, const std::vector<double>& landings, double heardUntil,
                     PhraseFigures& figures) {
    const auto& starts = audio.speechStarts;
    const auto& ends = audio.speechEnds;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const double until = k + 1 < ends.size() ? ends[k + 1] : heardUntil;
        const auto after = std::lower_bound(landings.begin(), landings.end(), ends[k]);
        const auto during = std::lower_bound(landings.begin(), landings.end(), starts[k]);
        const bool heardBefore = during != after;
        // Text that lands once the next phrase is heard is this one's late, unless this one's came already.
        const bool late = k + 1 < ends.size() && after != landings.end() && *after >= starts[k + 1];
        if (after != landings.end() && *after < until && !(late && heardBefore)) {
            figures.latencies.push_back(*after - ends[k]);
        } else if (heardBefore) {
            figures.beforeEnd.push_back(ends[k] - *(after - 1));
        } else {
            ++figures.unanswered;
        }
    }
}

void BM_UtteranceToSection(benchmark::State& state) {
    const auto& file = spoken(0, "slt", static_cast<int>(state.range(0)));
    if (!file.audio.ok) return state.SkipWithError(file.audio.failure.c_str());
    const std::string defaults = (std::filesystem::temp_directory_path() / "bench-speech-defaults").string();
    std::filesystem::create_directories(defaults);
    base::UserDefaults::setStorageDirectory(defaults);
    auto settings = base::UserDefaults::standardUserDefaults();
    settings->setObject(base::Value(file.path), "speech_audio_file");
    settings->setBool(true, "speech_audio_realtime");

    auto window = ui::Window::create({0, 0, 600, 800});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto section = ui::TextView::create({0, 0, 600, 400});
    kits::setVoiceEnabled(*section, true);
    root->view()->addSubview(section);
    auto controller = kits::VuiController::create(root->view());
    controller->setSpeechView(kits::SpeechView::create());
    controller->synchronizeWithView();
    auto session = kits::SpeechSession::sharedSession();
    session->open("BENCH", std::nullopt, std::nullopt, std::nullopt);

    PhraseFigures figures;
    std::size_t utterances = 0;
    for (auto _ : state) {
        // A first recording loads the decoder; the timed one finds it loaded, as a reader's second does.
        for (int pass = 0; pass < 2; ++pass) {
            section->setText("");
            base::Error error;
            if (!session->startRecording(&error)) return state.SkipWithError(error.localizedDescription.c_str());
            auto status = [&] {
                auto bar = session->shownSpeechBar();
                return bar ? bar->statusLabel()->text() : std::string();
            };
            // The file plays from the moment the recogniser hears its first sound.
            base::RunLoop::main().runUntil([&] { return status() != "Opening the microphone..."; }, 120);
            const auto heardFrom = Clock::now();
            // When each text lands, in seconds of the file.
            std::vector<double> landings;
            std::string last;
            base::RunLoop::main().runUntil(
                [&] {
                    const double at = std::chrono::duration<double>(Clock::now() - heardFrom).count();
                    if (section->text() != last) {
                        last = section->text();
                        if (pass == 1) landings.push_back(at);
                    }
                    return at > file.audio.duration + 1;
                },
                file.audio.duration + 30);
            session->stopRecording();
            if (pass == 1) {
                utterances = landings.size();
                phraseLatencies(file.audio, landings, file.audio.duration + 1, figures);
            }
        }
    }
    session->close();
    base::UserDefaults::setStorageDirectory("");
    std::filesystem::remove_all(defaults);
    auto& latencies = figures.latencies;
    if (latencies.empty()) return state.SkipWithError("no utterance landed");
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = 1000 * latencies[latencies.size() / 2];
    state.counters["worst_ms"] = 1000 * latencies.back();
    state.counters["utterances"] = static_cast<double>(utterances);
    state.counters["phrases_timed"] = static_cast<double>(latencies.size());
    state.counters["phrases_before_end"] = static_cast<double>(figures.beforeEnd.size());
    state.counters["most_before_end_ms"] =
        figures.beforeEnd.empty() ? 0.0 : 1000 * *std::max_element(figures.beforeEnd.begin(), figures.beforeEnd.end());
    state.counters["phrases_unanswered"] = static_cast<double>(figures.unanswered);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// room: 0 quiet, 1 pink noise at 20 dB SNR.
BENCHMARK(BM_UtteranceToSection)->ArgName("room")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
