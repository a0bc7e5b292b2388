#pragma once
// Regular expressions with the match records the framework reads.
//
// The syntax is POSIX extended (the C library's engine: groups, alternation, bounds {n,m}, bracket classes,
// anchors; no \d or lazy quantifiers), with the longest-leftmost match. std::regex is not used: its recursive
// matcher overflows the stack on texts of a few ten thousand characters, and the texts searched come from outside.
// Ranges are byte offsets into the UTF-8 text, which may hold NUL bytes. A compiled expression is immutable and
// safe to use from several threads at once. Subclasses may override replacementStringForResult to compute each
// match's replacement.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace base {

inline constexpr const char* RegexErrorDomain = "RegexErrorDomain";

struct Range {
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
    std::size_t location = NotFound;
    std::size_t length = 0;
    bool found() const { return location != NotFound; }
    bool operator==(const Range&) const = default;
};

struct RegexMatch {
    // [0] the whole match, [i] capture group i (NotFound when the group took no part).
    std::vector<Range> ranges;
    std::size_t numberOfRanges() const { return ranges.size(); }
    Range range() const { return rangeAtIndex(0); }
    Range rangeAtIndex(std::size_t index) const { return index < ranges.size() ? ranges[index] : Range{}; }
    // The text of range index in the text that was searched; empty when the group took no part.
    std::string substring(std::string_view text, std::size_t index = 0) const;
};

class Regex : public Object {
public:
    enum Options : unsigned { None = 0, CaseInsensitive = 1 };

    // nullptr (and an error) when the pattern is not a valid expression.
    static std::shared_ptr<Regex> create(const std::string& pattern, unsigned options = None, Error* error = nullptr);

    const std::string& pattern() const { return _pattern; }
    unsigned options() const { return _options; }

    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> matches(std::string_view text) const;
    std::size_t numberOfMatches(std::string_view text) const { return matches(text).size(); }

    // Each match replaced by replacementStringForResult(match, text, offset, templ), where offset is how far the
    // text built so far has moved from the original (the platform's convention).
    std::string stringByReplacingMatches(std::string_view text, const std::string& templ) const;
    // By default: templ with $0-$9 standing for the match and its groups, and \$ for a dollar sign.
    ~Regex() override;
    virtual std::string replacementStringForResult(const RegexMatch& match, std::string_view text,
                                                   std::ptrdiff_t offset, const std::string& templ) const;

protected:
    // Throws base::Exception (NSInvalidArgumentException) when the pattern is not a valid expression.
    Regex(std::string pattern, unsigned options);

private:
    struct Compiled;
    const std::string _pattern;
    const unsigned _options;
    std::unique_ptr<Compiled> _compiled;
};

// The first match of pattern anywhere in text, ignoring letter case; nullopt when there is none, when the text is
// absent (the pattern is then not looked at) or when the pattern is not a valid expression. Compiled patterns
// are cached.
std::optional<RegexMatch> matchesRegexCaseInsensitive(const std::string& pattern,
                                                       const std::optional<std::string>& text);

}  // namespace base
