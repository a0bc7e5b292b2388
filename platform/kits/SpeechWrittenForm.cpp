#include "kits/SpeechWrittenForm.h"

#include <sstream>
#include <vector>

namespace kits::speech {

namespace {

struct SpokenMark {
    std::vector<std::string> words;
    const char* mark;
};

const SpokenMark kMarks[] = {
    {{"new", "paragraph"}, "\n\n"},
    {{"new", "line"}, "\n"},
    {{"period"}, "."},
    {{"comma"}, ","},
};

}  // namespace

bool startsWithMark(const std::string& written) {
    return !written.empty() && (written.front() == '.' || written.front() == ',' || written.front() == '\n');
}

std::string writtenForm(const std::string& spoken) {
    std::vector<std::string> words;
    std::istringstream in(spoken);
    for (std::string word; in >> word;) words.push_back(word);
    std::string out;
    for (std::size_t i = 0; i < words.size();) {
        const SpokenMark* matched = nullptr;
        for (const auto& candidate : kMarks) {
            const auto& said = candidate.words;
            if (i + said.size() > words.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < said.size() && same; ++k) same = words[i + k] == said[k];
            if (same) {
                matched = &candidate;
                break;
            }
        }
        if (matched) {
            // A mark ends the word before it; a line break leaves no blank at the end of its line.
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += matched->mark;
            if (matched->mark[0] != '\n') out += ' ';
            i += matched->words.size();
            continue;
        }
        out += words[i++];
        out += ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace kits::speech
