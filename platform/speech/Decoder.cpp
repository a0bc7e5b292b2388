#include "platform/speech/Decoder.h"

#include "platform/kits/SpeechUnfitWords.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/ngram_model.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <sys/mman.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

static_assert(std::is_same_v<mfcc_t, float>, "the decoder keeps the sound level as floats");

namespace kits::speech {

std::string checkerPath();

namespace {

// A partial hypothesis costs a back-trace; one every tenth of a second is as often as a reader can follow.
constexpr std::size_t kSamplesPerPartial = 1600;
constexpr const char* kCheckerFile = "platform-speech-check";

std::string keyOf(const RecognitionOptions& options) {
    return options.acousticModel + '\n' + options.dictionary + '\n' + options.languageModel + '\n' +
           options.domainModel + '\n' + options.domainDictionary + '\n' + std::to_string(options.domainWeight);
}

struct Spare {
    std::mutex lock;
    std::unique_ptr<Decoder> decoder;
};

Spare& spare() {
    static Spare* value = new Spare();  // outlives every thread that gives a decoder back at exit
    return *value;
}

// One line of a dictionary, "word PH O NE S" (the word's alternates "word(2)"): false when it is not one. A blank
// line or a comment (";;") is no entry and no damage.
bool parseEntry(std::string_view line, std::string_view& word, std::string_view& phones, bool& entry) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    entry = !line.empty() && !line.starts_with(";;");
    if (!entry) return true;
    const auto blank = line.find_first_of(" \t");
    if (blank == 0 || blank == std::string_view::npos) return false;
    word = line.substr(0, blank);
    for (unsigned char c : word)
        if (c < 0x21 || c == 0x7f) return false;
    phones = line.substr(line.find_first_not_of(" \t", blank));
    // Phones are upper-case letters, with a digit of stress in some dictionaries.
    bool letter = false;
    for (unsigned char c : phones) {
        if (c == ' ' || c == '\t') {
            letter = false;
            continue;
        }
        if (!(std::isupper(c) || (letter && std::isdigit(c)) || (letter && c == '_'))) return false;
        letter = true;
    }
    return true;
}

// A dictionary read whole and checked: every line an entry; the words unfit for a medical record are left out.
struct Dictionary {
    std::string kept;  // the lines kept, one a line
    std::size_t entries = 0;
    std::string firstWord;
};

bool readDictionary(const std::string& path, Dictionary& dictionary, std::string& failure) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t number = 0;
    if (!in) {
        failure = "the dictionary " + path + " does not open";
        return false;
    }
    while (std::getline(in, line)) {
        ++number;
        std::string_view word, phones;
        bool entry = false;
        if (!parseEntry(line, word, phones, entry)) {
            failure = "the dictionary " + path + " is damaged (line " + std::to_string(number) +
                      " is no word and its phones)";
            return false;
        }
        if (!entry || isUnfitWord(word)) continue;
        if (dictionary.firstWord.empty()) dictionary.firstWord = std::string(word);
        ++dictionary.entries;
        dictionary.kept.append(word).append(" ").append(phones).append("\n");
    }
    if (dictionary.entries == 0) {
        failure = "the dictionary " + path + " is damaged (it holds no words)";
        return false;
    }
    return true;
}

// The dictionary's kept lines in a file of memory that only this process sees, for the decoder to read by name.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& text) {
        _fd = memfd_create("speech-dictionary", MFD_CLOEXEC);
        if (_fd < 0) return;
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t wrote = ::write(_fd, text.data() + at, text.size() - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ::close(_fd);
                _fd = -1;
                return;
            }
            at += static_cast<std::size_t>(wrote);
        }
    }
    ~MemoryFile() {
        if (_fd >= 0) ::close(_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool ok() const { return _fd >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(_fd); }

private:
    int _fd = -1;
};

// Adds the report words the dictionary lacks; a word the dictionary has already keeps its own pronunciation.
void addWords(ps_decoder_t* ps, const Dictionary& words) {
    std::istringstream in(words.kept);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string phones = line.substr(blank + 1);
        if (ps_add_word(ps, word.c_str(), phones.c_str(), FALSE) >= 0) continue;
        // A word the general dictionary has already, said otherwise in reports ("ct" as its letters, not "court"):
        // the report's pronunciation becomes one more of the word's, under the next free alternate marker.
        for (int alternate = 2; alternate < 10; ++alternate) {
            const std::string name = word + "(" + std::to_string(alternate) + ")";
            char* known = ps_lookup_word(ps, name.c_str());
            const bool taken = known != nullptr;
            const bool same = taken && phones == known;
            ckd_free(known);
            if (same) break;
            if (!taken) {
                ps_add_word(ps, name.c_str(), phones.c_str(), FALSE);
                break;
            }
        }
    }
}

// A language model as the decoder reads it; nullptr, and the file named, when it does not read.
ngram_model_t* readLanguageModel(cmd_ln_t* config, logmath_t* lmath, const std::string& path, const char* what,
                                 std::string& failure) {
    ngram_model_t* model = ngram_model_read(config, path.c_str(), NGRAM_AUTO, lmath);
    if (model && ngram_model_get_counts(model)[0] > 0) return model;
    if (model) ngram_model_free(model);
    failure = std::string("the ") + what + " " + path + " is damaged: it does not load";
    return nullptr;
}

// The general model, mixed with the report wording when there is one, so that a domain phrase wins over a general
// one that sounds alike while general dictation keeps its words.
bool setLanguageModel(ps_decoder_t* ps, cmd_ln_t* config, const RecognitionOptions& options, const Decoder::Loading& loading,
                      std::string& failure) {
    logmath_t* lmath = ps_get_logmath(ps);
    loading(options.languageModel);
    ngram_model_t* general = readLanguageModel(config, lmath, options.languageModel, "language model", failure);
    if (!general) return false;
    ngram_model_t* model = general;
    if (!options.domainModel.empty()) {
        loading(options.domainModel);
        ngram_model_t* domain =
            readLanguageModel(config, lmath, options.domainModel, "report language model", failure);
        if (!domain) {
            ngram_model_free(general);
            return false;
        }
        Dictionary words;
        if (!options.domainDictionary.empty()) {
            loading(options.domainDictionary);
            if (!readDictionary(options.domainDictionary, words, failure)) {
                ngram_model_free(general);
                ngram_model_free(domain);
                return false;
            }
        }
        ngram_model_t* models[] = {general, domain};
        char generalName[] = "general";
        char domainName[] = "domain";
        char* names[] = {generalName, domainName};
        const float32 weights[] = {static_cast<float32>(1.0 - options.domainWeight),
                                   static_cast<float32>(options.domainWeight)};
        model = ngram_model_set_init(config, models, names, weights, 2);  // holds both of its own
        ngram_model_free(general);
        ngram_model_free(domain);
        if (!model) {
            failure = "the language models do not mix";
            return false;
        }
        // Its words the general dictionary lacks come first, so that the search knows every word of the mix.
        addWords(ps, words);
    }
    const bool set = ps_set_lm(ps, "report", model) == 0 && ps_set_search(ps, "report") == 0;
    ngram_model_free(model);  // the decoder holds its own reference
    if (!set) failure = "the language model does not load";
    return set;
}

// The models that loaded in the checker program; a model that did not is tried again next time (it may have been
// mended meanwhile).
bool modelLoadsApart(const RecognitionOptions& options, const std::string& key, std::string& failure) {
    static std::mutex lock;
    static std::set<std::string> loaded;
    {
        std::lock_guard guard(lock);
        if (loaded.contains(key)) return true;
    }
    const std::string checker = checkerPath();
    std::vector<std::string> args = {checker,
                                      options.acousticModel,
                                      options.dictionary,
                                      options.languageModel,
                                      options.domainModel,
                                      options.domainDictionary,
                                      std::to_string(options.domainWeight)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // It tells on its standard output which file it loads and why one is refused.
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        failure = "the speech model checker " + checker + " does not run";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, checker.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string told;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            told.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(output[0]);
    if (spawned != 0) {
        failure = "the speech model checker " + checker + " does not run";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The reason it gave, else the file it was loading when it ended.
        std::string loading, reason;
        std::istringstream lines(told);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(kLoadingLine)) loading = line.substr(std::strlen(kLoadingLine));
            if (line.starts_with(kFailureLine)) reason = line.substr(std::strlen(kFailureLine));
        }
        if (!reason.empty())
            failure = reason;
        else if (!loading.empty() && loading != options.acousticModel)
            failure = "the speech model file " + loading + " is damaged: it does not load";
        else
            failure = "the speech model in " + options.acousticModel + " is damaged: it does not load";
        return false;
    }
    std::lock_guard guard(lock);
    loaded.insert(key);
    return true;
}

}  // namespace

std::string checkerPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&checkerPath), &info) != 0 && info.dli_fname && *info.dli_fname)
        return (std::filesystem::path(info.dli_fname).parent_path() / kCheckerFile).string();
    return kCheckerFile;
}

std::unique_ptr<Decoder> Decoder::acquire(const RecognitionOptions& options, std::string& failure) {
    const std::string key = keyOf(options);
    {
        auto& slot = spare();
        std::lock_guard guard(slot.lock);
        if (slot.decoder && slot.decoder->_key == key) {
            auto decoder = std::move(slot.decoder);
            decoder->startSession(options.session);
            return decoder;
        }
    }
    if (!modelLoadsApart(options, key, failure)) return nullptr;
    return load(options, failure);
}

std::unique_ptr<Decoder> Decoder::load(const RecognitionOptions& options, std::string& failure,
                                       const Loading& loading) {
    const std::string key = keyOf(options);
    static std::once_flag quiet;
    // The decoder's log tells every word it heard: it never reaches a log.
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    const Loading note = loading ? loading : Loading([](const std::string&) {});

    note(options.dictionary);
    Dictionary dictionary;
    if (!readDictionary(options.dictionary, dictionary, failure)) return nullptr;
    const MemoryFile kept(dictionary.kept);
    if (!kept.ok()) {
        failure = "the dictionary " + options.dictionary + " does not copy into memory";
        return nullptr;
    }
    dictionary.kept.clear();
    const std::string keptPath = kept.path();
    std::vector<const char*> arguments = {"speech", "-hmm", options.acousticModel.c_str(), "-dict",
                                          keptPath.c_str(),
                                          // Ends an utterance after a fifth of a second of silence, so its text
                                          // follows the speaker closely; a pause inside a sentence is shorter.
                                          "-vad_postspeech", "20",
                                          // One pass: the second passes over a whole utterance cost time at its end,
                                          // where the reader waits, and gain little on short dictated phrases.
                                          "-fwdflat", "no", "-bestpath", "no",
                                          // A wider search than the stock one's beams, bounded in active states a
                                          // frame, with four Gaussians a frame: half again the decoding time of
                                          // the narrowest search, still well ahead of the speaker on a busy
                                          // machine, for several words in a thousand more right.
                                          "-maxhmmpf", "10000", "-topn", "4", "-beam", "1e-55", "-wbeam", "1e-35",
                                          "-pbeam", "1e-55",
                                          // The language model weighs a little more than the stock 6.5 against
                                          // the sounds: the report wording settles short words a voice blurs.
                                          "-lw", "7.5"};
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                      const_cast<char**>(arguments.data()), TRUE);
    if (!config) {
        failure = "the speech model's settings are refused";
        return nullptr;
    }
    note(options.acousticModel);
    ps_decoder_t* ps = ps_init(config);
    if (!ps) {
        cmd_ln_free_r(config);
        failure = "the speech model in " + options.acousticModel + " is damaged: it does not load";
        return nullptr;
    }
    // A dictionary whose phones the acoustic model does not know loads without its words.
    char* phones = ps_lookup_word(ps, dictionary.firstWord.c_str());
    const bool known = phones != nullptr;
    ckd_free(phones);
    if (!known) {
        ps_free(ps);
        cmd_ln_free_r(config);
        failure =
            "the dictionary " + options.dictionary + " is damaged: its phones are not those of the speech model";
        return nullptr;
    }
    if (!setLanguageModel(ps, config, options, note, failure)) {
        ps_free(ps);
        cmd_ln_free_r(config);
        return nullptr;
    }
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (ps_start_utt(ps) < 0) {
        ps_free(ps);
        failure = "the speech decoder does not start";
        return nullptr;
    }
    auto decoder = std::unique_ptr<Decoder>(new Decoder());
    decoder->_ps = ps;
    decoder->_key = key;
    decoder->_session = options.session;
    // The model's own estimate of the sound level (its -cmninit), where every session starts.
    cmn_t* level = ps_get_feat(ps)->cmn_struct;
    decoder->_initialLevel.assign(static_cast<std::size_t>(level->veclen), 0);
    cmn_live_get(level, decoder->_initialLevel.data());
    return decoder;
}

void Decoder::release(std::unique_ptr<Decoder> decoder) {
    if (!decoder) return;
    auto& slot = spare();
    std::unique_ptr<Decoder> previous;
    std::lock_guard guard(slot.lock);
    previous = std::move(slot.decoder);
    slot.decoder = std::move(decoder);
}

Decoder::~Decoder() {
    if (_ps) {
        ps_end_utt(_ps);
        ps_free(_ps);
    }
}

void Decoder::startSession(std::uint64_t session) {
    // The decoder learns the sound level (the cepstral mean) of what it hears, utterance by utterance, and keeps it
    // from one recognition to the next: a reader's next recording starts from their own level, but another
    // dictation session (another reader, another microphone) starts from the model's, not from the last reader's.
    if (session != 0 && session == _session) return;
    _session = session;
    cmn_live_set(ps_get_feat(_ps)->cmn_struct, _initialLevel.data());
}

std::string Decoder::hypothesis() const {
    const char* words = ps_get_hyp(_ps, nullptr);
    return words ? std::string(words) : std::string();
}

void Decoder::process(const std::int16_t* samples, std::size_t count, const Events& events) {
    ps_process_raw(_ps, samples, count, FALSE, FALSE);
    const bool inSpeech = ps_get_in_speech(_ps) != 0;
    if (inSpeech) {
        _inSpeech = true;
        _samplesSincePartial += count;
        if (_samplesSincePartial >= kSamplesPerPartial) {
            _samplesSincePartial = 0;
            std::string words = hypothesis();
            if (!words.empty() && words != _lastPartial) {
                _lastPartial = words;
                if (events.partial) events.partial(words);
            }
        }
    } else if (_inSpeech) {
        endUtterance(events);
    }
}

void Decoder::endUtterance(const Events& events) {
    ps_end_utt(_ps);
    const std::string words = _inSpeech ? hypothesis() : std::string();
    _inSpeech = false;
    _samplesSincePartial = 0;
    _lastPartial.clear();
    ps_start_utt(_ps);
    if (!words.empty() && events.utterance) events.utterance(words);
}

}  // namespace kits::speech
