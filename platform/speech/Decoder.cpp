#include "speech/Decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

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

// Each line "word PH O NE S"; a word the dictionary has already keeps its own pronunciation.
void addWords(ps_decoder_t* ps, const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos || blank == 0) continue;
        const std::string word = line.substr(0, blank);
        const std::string phones = line.substr(blank + 1);
        ps_add_word(ps, word.c_str(), phones.c_str(), FALSE);
    }
}

// Mixes the report wording into the general model, so that a domain phrase wins over a general one that sounds
// alike while general dictation keeps its words.
bool mixInDomainModel(ps_decoder_t* ps, cmd_ln_t* config, const RecognitionOptions& options, std::string& failure) {
    logmath_t* lmath = ps_get_logmath(ps);
    ngram_model_t* general = ngram_model_read(config, options.languageModel.c_str(), NGRAM_AUTO, lmath);
    ngram_model_t* domain =
        general ? ngram_model_read(config, options.domainModel.c_str(), NGRAM_AUTO, lmath) : nullptr;
    if (!general || !domain) {
        if (general) ngram_model_free(general);
        failure = std::string("the language model ") + (general ? options.domainModel : options.languageModel) +
                  " does not load";
        return false;
    }
    ngram_model_t* models[] = {general, domain};
    char generalName[] = "general";
    char domainName[] = "domain";
    char* names[] = {generalName, domainName};
    const float32 weights[] = {static_cast<float32>(1.0 - options.domainWeight),
                               static_cast<float32>(options.domainWeight)};
    ngram_model_t* mix = ngram_model_set_init(config, models, names, weights, 2);  // holds both of its own
    ngram_model_free(general);
    ngram_model_free(domain);
    if (!mix) {
        failure = "the language models do not mix";
        return false;
    }
    // Its words the general dictionary lacks come first, so that the search knows every word of the mix.
    if (!options.domainDictionary.empty()) addWords(ps, options.domainDictionary);
    const bool set = ps_set_lm(ps, "mix", mix) == 0 && ps_set_search(ps, "mix") == 0;
    ngram_model_free(mix);  // the decoder holds its own reference
    if (!set) failure = "the mixed language model does not load";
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, checker.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure = "the speech model checker " + checker + " does not run";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
        if (slot.decoder && slot.decoder->_key == key) return std::move(slot.decoder);
    }
    if (!modelLoadsApart(options, key, failure)) return nullptr;
    return load(options, failure);
}

std::unique_ptr<Decoder> Decoder::load(const RecognitionOptions& options, std::string& failure) {
    const std::string key = keyOf(options);
    static std::once_flag quiet;
    // The decoder's log tells every word it heard: it never reaches a log.
    std::call_once(quiet, [] { err_set_logfp(nullptr); });

    std::vector<const char*> arguments = {"speech", "-hmm", options.acousticModel.c_str(), "-dict",
                                          options.dictionary.c_str(),
                                          // Ends an utterance after a fifth of a second of silence, so its text
                                          // follows the speaker closely; a pause inside a sentence is shorter.
                                          "-vad_postspeech", "20",
                                          // One pass: the second passes over a whole utterance cost time at its end,
                                          // where the reader waits, and gain little on short dictated phrases.
                                          "-fwdflat", "no", "-bestpath", "no",
                                          // Fewer active states and Gaussians a frame: decoding keeps well ahead
                                          // of the speaker on a busy machine, for a word in a hundred at most.
                                          "-maxhmmpf", "3000", "-topn", "3"};
    if (options.domainModel.empty()) {
        arguments.push_back("-lm");
        arguments.push_back(options.languageModel.c_str());
    }
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                      const_cast<char**>(arguments.data()), TRUE);
    if (!config) {
        failure = "the speech model's settings are refused";
        return nullptr;
    }
    ps_decoder_t* ps = ps_init(config);
    if (!ps) {
        cmd_ln_free_r(config);
        failure = "the speech model in " + options.acousticModel + " does not load";
        return nullptr;
    }
    if (!options.domainModel.empty() && !mixInDomainModel(ps, config, options, failure)) {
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
