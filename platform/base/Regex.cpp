/*
 * Compiles POSIX extended patterns and turns the engine's match offsets into byte ranges of the
 * searched text. Both firstMatch and matches go through one search routine that can start partway
 * into the text, and replacement is built on matches plus an overridable expansion step. The
 * constructor throws on a bad pattern, which create turns into a null pointer and an Error. The
 * free function at the end adds a mutex-guarded, process-wide list of recently used
 * case-insensitive expressions.
 */
#include "platform/base/Regex.h"

#include <regex.h>

#include <list>
#include <mutex>

namespace base {

struct Regex::Compiled {
    regex_t expression{};
    bool valid = false;
    ~Compiled() {
        if (valid) regfree(&expression);
    }

    // The first match at or after `from`; REG_STARTEND lets the text hold NUL bytes and need no terminator.
    std::optional<RegexMatch> search(std::string_view text, std::size_t from) const {
        // Slot 0 carries the search bounds in and the whole match out; the other slots receive one
        // capture group each.
        std::vector<regmatch_t> found(expression.re_nsub + 1);
        found[0].rm_so = static_cast<regoff_t>(from);
        found[0].rm_eo = static_cast<regoff_t>(text.size());
        // Past the start, ^ must not match at the resume point: "^a" finds one match in "aaa", not
        // three.
        int flags = REG_STARTEND | (from > 0 ? REG_NOTBOL : 0);
        if (regexec(&expression, text.data(), found.size(), found.data(), flags) != 0) return std::nullopt;
        RegexMatch match;
        match.ranges.reserve(found.size());
        for (const auto& f : found) {
            // A group that took no part has offset -1; pushing a NotFound range keeps index i
            // equal to group i.
            if (f.rm_so < 0)
                match.ranges.push_back({});
            else
                match.ranges.push_back({static_cast<std::size_t>(f.rm_so), static_cast<std::size_t>(f.rm_eo - f.rm_so)});
        }
        return match;
    }
};

std::string RegexMatch::substring(std::string_view text, std::size_t index) const {
    Range r = rangeAtIndex(index);
    if (!r.found() || r.location > text.size()) return {};
    return std::string(text.substr(r.location, r.length));
}

Regex::Regex(std::string pattern, unsigned options)
    : _pattern(std::move(pattern)), _options(options), _compiled(std::make_unique<Compiled>()) {
    int flags = REG_EXTENDED | ((options & CaseInsensitive) ? REG_ICASE : 0);
    int status = regcomp(&_compiled->expression, _pattern.c_str(), flags);
    // Set before the throw below: when only the NUL check fails, destroying the _compiled member
    // still frees the expression.
    _compiled->valid = status == 0;  // a failed regcomp leaves nothing to free
    // regcomp stops at the first NUL and would silently compile just the part before it.
    if (status != 0 || _pattern.find('\0') != std::string::npos) {
        char reason[256] = "a NUL character";
        if (status != 0) regerror(status, &_compiled->expression, reason, sizeof reason);
        throw Exception(NSInvalidArgumentException, "Invalid regular expression \"" + _pattern + "\": " + reason);
    }
}

// Defined here because destroying _compiled needs the complete Compiled type.
Regex::~Regex() = default;

std::shared_ptr<Regex> Regex::create(const std::string& pattern, unsigned options, Error* error) {
    try {
        return std::shared_ptr<Regex>(new Regex(pattern, options));
    } catch (const Exception& e) {
        if (error) *error = Error{RegexErrorDomain, 1, e.reason(), {}};
        return nullptr;
    }
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const { return _compiled->search(text, 0); }

std::vector<RegexMatch> Regex::matches(std::string_view text) const {
    std::vector<RegexMatch> out;
    std::size_t from = 0;
    // The bound includes text.size(), so an empty match at the end counts: "a*" on "aab" gives
    // ranges (0,2), (2,0) and (3,0).
    while (from <= text.size()) {
        auto match = _compiled->search(text, from);
        if (!match) break;
        Range r = match->range();
        out.push_back(std::move(*match));
        // An empty match moves on by one character so the search ends.
        from = r.length > 0 ? r.location + r.length : r.location + 1;
    }
    return out;
}

// With "[0-9]+" and templ "<$0>", "a1b22" becomes "a<1>b<22>"; the offset passed is 0 for the
// first match and 5 - 3 = 2 for the second.
std::string Regex::stringByReplacingMatches(std::string_view text, const std::string& templ) const {
    std::string out;
    std::size_t copied = 0;
    for (const auto& match : matches(text)) {
        Range r = match.range();
        out.append(text.substr(copied, r.location - copied));
        std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(out.size()) - static_cast<std::ptrdiff_t>(r.location);
        out += replacementStringForResult(match, text, offset, templ);
        copied = r.location + r.length;
    }
    out.append(text.substr(copied));
    return out;
}

std::string Regex::replacementStringForResult(const RegexMatch& match, std::string_view text, std::ptrdiff_t,
                                              const std::string& templ) const {
    std::string out;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c == '\\' && i + 1 < templ.size()) {
            out += templ[++i];
        } else if (c == '$' && i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
            out += match.substring(text, static_cast<std::size_t>(templ[++i] - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<RegexMatch> matchesRegexCaseInsensitive(const std::string& pattern,
                                                       const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // A few recent patterns stay compiled: the callers test the same handful of patterns over and over.
    struct Cache {
        std::mutex lock;
        std::list<std::shared_ptr<Regex>> recent;
    };
    static auto* cache = new Cache;  // lives as long as the process: any thread may search at any time
    auto& lock = cache->lock;
    auto& recent = cache->recent;
    constexpr std::size_t kept = 16;
    std::shared_ptr<Regex> regex;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = recent.begin(); it != recent.end(); ++it) {
            if ((*it)->pattern() == pattern) {
                regex = *it;
                // Moving a hit to the front keeps the list in order of last use, so pop_back below
                // drops the pattern unused for longest.
                recent.splice(recent.begin(), recent, it);
                break;
            }
        }
    }
    if (!regex) {
        // Compiled outside the lock so other threads' lookups need not wait. A pattern that fails
        // is not stored and is compiled again on the next call.
        regex = Regex::create(pattern, Regex::CaseInsensitive);
        if (!regex) return std::nullopt;
        std::lock_guard<std::mutex> guard(lock);
        recent.push_front(regex);
        if (recent.size() > kept) recent.pop_back();
    }
    // Searches without the lock; the shared_ptr keeps the expression alive even if another thread
    // evicts it meanwhile.
    return regex->firstMatch(*text);
}

}  // namespace base
