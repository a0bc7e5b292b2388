/*
 * Turns the recogniser's plain words into report text in one pass from left to right. The words
 * are lower-cased and stripped of unfit ones, then at each position a spoken mark is tried first,
 * a measurement next, an abbreviation after that, and otherwise the word is written as it is. The
 * parsing helpers take the position by reference and move it only when they succeed, so a failed
 * try costs nothing and the next one starts from the same word. Two further tests on written text
 * tell how a new piece joins what stands before it.
 */
#include "platform/kits/SpeechWrittenForm.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/kits/SpeechUnfitWords.h"
#include "platform/base/TextValues.h"

namespace kits::speech {

namespace {

using Words = std::vector<std::string>;

// Said as words, written as the text; a mark that ends a sentence has the next word start with a capital.
struct Spoken {
    // Lower case, because they are compared exactly with words already lower-cased.
    std::vector<std::string_view> words;
    std::string_view written;
};

const Spoken kMarks[] = {
    {{"new", "paragraph"}, "\n\n"}, {{"new", "line"}, "\n"}, {{"period"}, "."},     {{"full", "stop"}, "."},
    {{"question", "mark"}, "?"},    {{"comma"}, ","},        {{"semicolon"}, ";"},
};

const Spoken kAbbreviations[] = {
    {{"x", "ray"}, "x-ray"}, {{"x", "rays"}, "x-rays"}, {{"c", "t"}, "CT"}, {{"m", "r", "i"}, "MRI"},
    {{"mri"}, "MRI"},
};

// A unit joins its number with a blank, except the percent sign.
const Spoken kUnits[] = {
    {{"millimeter"}, "mm"},  {{"millimeters"}, "mm"},  {{"millimetre"}, "mm"},  {{"millimetres"}, "mm"},
    {{"centimeter"}, "cm"},  {{"centimeters"}, "cm"},  {{"centimetre"}, "cm"},  {{"centimetres"}, "cm"},
    {{"milliliter"}, "mL"},  {{"milliliters"}, "mL"},  {{"millilitre"}, "mL"},  {{"millilitres"}, "mL"},
    {{"hounsfield", "units"}, "HU"}, {{"percent"}, "%"},
};

// The index is the value, so the order must not change; in the next table entry n stands for 20 +
// 10 * n.
constexpr std::string_view kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                                      "five",    "six",     "seven",     "eight",    "nine",
                                      "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                      "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::string_view kTens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// A position past the end gives nullopt, which lets callers look ahead without checking the
// bounds.
std::optional<int> ones(const Words& words, std::size_t at) {
    if (at >= words.size()) return std::nullopt;
    for (std::size_t n = 0; n < std::size(kOnes); ++n)
        if (words[at] == kOnes[n]) return static_cast<int>(n);
    return std::nullopt;
}

std::optional<int> tens(const Words& words, std::size_t at) {
    if (at >= words.size()) return std::nullopt;
    for (std::size_t n = 0; n < std::size(kTens); ++n)
        if (words[at] == kTens[n]) return static_cast<int>(20 + 10 * n);
    return std::nullopt;
}

// "seven", "forty two": a number below a hundred.
std::optional<int> belowHundred(const Words& words, std::size_t& at) {
    if (auto ten = tens(words, at)) {
        ++at;
        // Only one to nine may follow a ten: "forty two" gives 42, while "forty twelve" gives 40
        // and leaves "twelve" unread.
        if (auto one = ones(words, at); one && *one > 0 && *one < 10) {
            ++at;
            return *ten + *one;
        }
        return ten;
    }
    if (auto one = ones(words, at)) {
        ++at;
        return one;
    }
    return std::nullopt;
}

// A whole number below a thousand with its decimals ("three point two five"), as figures; at moves past it.
std::optional<std::string> number(const Words& words, std::size_t& at) {
    std::size_t next = at;
    auto value = belowHundred(words, next);
    if (!value) return std::nullopt;
    if (*value > 0 && *value < 10 && next < words.size() && words[next] == "hundred") {
        ++next;
        *value *= 100;
        // A separate position, so that an "and" with no number after it is left unread: "two
        // hundred and five" gives 205, but "two hundred and stable" stops before "and".
        std::size_t rest = next;
        if (rest < words.size() && words[rest] == "and") ++rest;
        if (auto more = belowHundred(words, rest)) {
            *value += *more;
            next = rest;
        }
    }
    std::string figures = std::to_string(*value);
    // Decimals are read digit by digit: "three point two five" gives 3.25. In "three point twelve"
    // no single digit follows, so the result is 3 and "point" stays unread.
    if (next + 1 < words.size() && words[next] == "point") {
        std::string decimals;
        std::size_t digit = next + 1;
        for (; digit < words.size(); ++digit) {
            auto one = ones(words, digit);
            if (!one || *one > 9) break;
            decimals += static_cast<char>('0' + *one);
        }
        if (!decimals.empty()) {
            figures += "." + decimals;
            next = digit;
        }
    }
    at = next;
    return figures;
}

const Spoken* match(const Words& words, std::size_t at, const Spoken* table, std::size_t size) {
    for (std::size_t n = 0; n < size; ++n) {
        const auto& said = table[n].words;
        if (at + said.size() > words.size()) continue;
        if (std::equal(said.begin(), said.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) return &table[n];
    }
    return nullptr;
}

// Numbers before a unit, "by" between them: "3 x 2 cm"; at moves past the unit.
std::optional<std::string> measurement(const Words& words, std::size_t& at) {
    std::size_t next = at;
    std::vector<std::string> sizes;
    for (;;) {
        auto figures = number(words, next);
        if (!figures) return std::nullopt;
        sizes.push_back(*figures);
        // "by" is passed over only when a number word follows, so the next round's call of number
        // cannot fail.
        if (next + 1 < words.size() && words[next] == "by" && ones(words, next + 1).has_value()) {
            ++next;
            continue;
        }
        if (next + 1 < words.size() && words[next] == "by" && tens(words, next + 1).has_value()) {
            ++next;
            continue;
        }
        break;
    }
    // Without a unit the whole try fails and at stays put, so "two nodules" keeps its number in
    // words.
    const Spoken* unit = match(words, next, kUnits, std::size(kUnits));
    if (!unit) return std::nullopt;
    std::string written;
    // "three by two centimeters" becomes "3 x 2 cm", and "fifty percent" becomes "50%".
    for (const auto& size : sizes) written += (written.empty() ? "" : " x ") + size;
    if (unit->written != "%") written += ' ';
    written += unit->written;
    at = next + unit->words.size();
    return written;
}

}  // namespace

bool startsWithMark(const std::string& written) {
    return !written.empty() && std::string_view(".,?;:!\n").find(written.front()) != std::string_view::npos;
}

bool endsSentence(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // Tested before the next loop, which strips line breaks too. Text ending in a single line
    // break is judged by the last character before it.
    if (end >= 2 && text[end - 1] == '\n' && text[end - 2] == '\n') return true;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return end == 0 || text[end - 1] == '.' || text[end - 1] == '?' || text[end - 1] == '!';
}

std::string writtenForm(const std::string& spoken, bool startsSentence) {
    Words words;
    std::istringstream in(spoken);
    // Unfit words go before any matching, so the words on either side of one become neighbours and
    // can form a phrase together.
    for (std::string word; in >> word;)
        if (!isUnfitWord(word)) words.push_back(base::asciiLowercased(word));
    std::string out;
    bool capital = startsSentence;
    // Adds one piece with a blank before it, except at the start or after a line break. The first
    // piece uses up a pending capital even when it begins with a figure, so the word after "3 cm"
    // stays lower case.
    auto put = [&](std::string text) {
        if (capital && !text.empty()) {
            text[0] = base::asciiUppercase(text[0]);
            capital = false;
        }
        if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
        out += text;
    };
    for (std::size_t i = 0; i < words.size();) {
        if (const Spoken* mark = match(words, i, kMarks, std::size(kMarks))) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += mark->written;
            // A line break keeps a pending capital but does not start one: after "period new line"
            // the next word is capitalised, after "comma new line" it is not.
            capital = mark->written == "." || mark->written == "?" || mark->written == "\n\n" ||
                      (capital && mark->written == "\n");
            i += mark->words.size();
            continue;
        }
        // On success i already stands past the unit, so this branch does not advance it as the
        // others do.
        if (auto written = measurement(words, i)) {
            put(*written);
            continue;
        }
        if (const Spoken* abbreviation = match(words, i, kAbbreviations, std::size(kAbbreviations))) {
            put(std::string(abbreviation->written));
            i += abbreviation->words.size();
            continue;
        }
        put(words[i++]);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace kits::speech
