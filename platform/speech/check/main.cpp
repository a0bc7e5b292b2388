// platform-speech-check ACOUSTIC DICTIONARY LANGUAGE-MODEL DOMAIN-MODEL DOMAIN-DICTIONARY DOMAIN-WEIGHT
// Loads that speech model and exits with 0 when it loads. PocketSphinx ends the process on many a damaged model
// file, which here ends only this program: the speech module asks it before loading a model it has not loaded yet.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/speech/Decoder.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    kits::speech::RecognitionOptions options;
    options.acousticModel = argv[1];
    options.dictionary = argv[2];
    options.languageModel = argv[3];
    options.domainModel = argv[4];
    options.domainDictionary = argv[5];
    options.domainWeight = std::atof(argv[6]);
    std::string failure;
    auto decoder = kits::speech::Decoder::load(options, failure, [](const std::string& path) {
        std::printf("%s%s\n", kits::speech::kLoadingLine, path.c_str());
        std::fflush(stdout);
    });
    if (!decoder) std::printf("%s%s\n", kits::speech::kFailureLine, failure.c_str());
    std::fflush(stdout);
    // What loaded is the answer; its freeing is not, nor what a leak check at exit would say of the libraries.
    std::_Exit(decoder ? 0 : 1);
}
