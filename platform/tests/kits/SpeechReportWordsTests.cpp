// The pronunciations the build writes beside the report wording's model, for the words the general dictionary
// lacks: each is said as a word, never as its letters, and a plural as its singular with the plural's ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/kits/SpeechSettings.h"

namespace {

// Every reading of each word, its alternates included.
std::multimap<std::string, std::string> readingsOf(const std::string& path) {
    std::multimap<std::string, std::string> readings;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos) continue;
        std::string word = line.substr(0, blank);
        if (const auto open = word.find('('); open != std::string::npos) word.resize(open);
        readings.emplace(word, line.substr(blank + 1));
    }
    return readings;
}

std::string lettersOf(const std::string& word) {
    static const char* const names[] = {"EY", "B IY", "S IY", "D IY", "IY", "EH F", "JH IY", "EY CH", "AY",
                                        "JH EY", "K EY", "EH L", "EH M", "EH N", "OW", "P IY", "K Y UW", "AA R",
                                        "EH S", "T IY", "Y UW", "V IY", "D AH B AH L Y UW", "EH K S", "W AY", "Z IY"};
    std::string said;
    for (char c : word) said += (said.empty() ? "" : " ") + std::string(names[c - 'a']);
    return said;
}

std::size_t phonesIn(const std::string& reading) {
    std::istringstream in(reading);
    std::size_t count = 0;
    for (std::string phone; in >> phone;) ++count;
    return count;
}

TEST(SpeechReportWordsTest, WordsAreSaidAsWordsAndPluralsAsTheirSingularsWithTheirEnding) {
    std::string failure;
    const auto options = kits::speech::recognitionOptions(failure);
    ASSERT_TRUE(options) << failure;
    ASSERT_FALSE(options->domainDictionary.empty()) << "the build writes the report words beside their model";
    const auto readings = readingsOf(options->domainDictionary);
    ASSERT_GT(readings.size(), 1000u);

    // Plurals the letter-to-sound rules spelled out or cut short.
    const struct {
        const char* word;
        const char* said;
    } plurals[] = {
        {"infarcts", "IH N F AA R K T S"},
        {"ureters", "Y UH R IY T ER Z"},
        {"stents", "S T EH N T S"},
        {"abscesses", "AE B S EH S IH Z"},
    };
    for (const auto& plural : plurals) {
        SCOPED_TRACE(plural.word);
        const auto [first, last] = readings.equal_range(plural.word);
        ASSERT_NE(first, last);
        EXPECT_EQ(first->second, plural.said);
    }

    // Only abbreviations, of four letters at most, are said letter by letter; no reading leaves out a third of the
    // word's first.
    for (auto at = readings.begin(); at != readings.end();) {
        const auto [first, last] = readings.equal_range(at->first);
        const std::string& word = first->first;
        bool alphabetic = true;
        for (char c : word) alphabetic = alphabetic && std::islower(static_cast<unsigned char>(c));
        for (auto reading = first; reading != last; ++reading) {
            if (alphabetic && word.size() >= 5) {
                EXPECT_NE(reading->second, lettersOf(word)) << word;
            }
            EXPECT_GE(phonesIn(reading->second) * 3, phonesIn(first->second) * 2) << word << ": " << reading->second;
        }
        at = last;
    }
}

// The report's most frequent terms are heard however a reader says them: each of the ways the voices were heard to
// say one is among its readings, besides its first, whether the general dictionary has the word or not.
TEST(SpeechReportWordsTest, AFrequentTermHasEachReadingReadersSayItWith) {
    std::string failure;
    const auto options = kits::speech::recognitionOptions(failure);
    ASSERT_TRUE(options) << failure;
    const auto readings = readingsOf(options->domainDictionary);
    const struct {
        const char* word;
        const char* said;
    } cases[] = {
        {"pneumothorax", "N UW M OW TH AO R AE K S"}, {"pneumothorax", "N Y UW M OW TH AO R AE K S"},
        {"pleural", "P L ER AH L"},                  {"pleural", "P L ER L"},
        {"nodule", "N AA D JH UW L"},                {"nodule", "N AA JH AH L"},
        {"nodules", "N AA D JH UW L Z"},             {"aorta", "EY AO R T ER"},
        {"effusion", "EH F Y UW ZH AH N"},           {"atelectasis", "EY T IH L AH K T AE S AH S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + ": " + c.said);
        const auto [first, last] = readings.equal_range(c.word);
        EXPECT_TRUE(std::any_of(first, last, [&](const auto& reading) { return reading.second == c.said; }));
    }
}

}  // namespace
