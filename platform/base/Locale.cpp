/*
 * Turns a locale identifier and a skeleton or style into an ICU date or time pattern. Each request
 * goes through cachedPattern, which settles the locale name (the argument, or else the override or
 * the environment) and, on a miss, builds an icu::Locale and runs the maker function passed in.
 * Two separate mutexes guard the shared state, one for the override and one for the pattern map,
 * and the first is released before the second is taken. A style of None returns before any of
 * this.
 */
#include "platform/base/Locale.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace base {

namespace {

constexpr const char* kPOSIXLocale = "en_US_POSIX";

std::mutex& overrideLock() {
    static std::mutex lock;
    return lock;
}

// Touch this only with overrideLock() held; an empty string means that no override is set.
std::string& overrideIdentifier() {
    static std::string identifier;
    return identifier;
}

std::string identifierFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !value[0]) continue;
        std::string locale = value;
        // Cuts the encoding and the modifier: "de_DE@euro" gives "de_DE", and a value with neither
        // mark is kept whole, since substr accepts npos as its length.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // A value such as ".UTF-8" is empty after the cut and settles on the POSIX locale here,
        // without a look at the variables that follow.
        if (locale.empty() || locale == "C" || locale == "POSIX") return kPOSIXLocale;
        return locale;
    }
    return kPOSIXLocale;
}

// Whether ICU has data for the identifier's language; an unknown one would silently fall back to ICU's default
// locale, which itself follows the environment.
bool languageIsKnown(const icu::Locale& locale) {
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    const std::string language = locale.getLanguage();
    for (int32_t i = 0; i < count; ++i)
        if (language == available[i].getLanguage()) return true;
    return false;
}

// The locale to ask ICU, always with the Gregorian calendar (the formatter writes Gregorian dates only).
icu::Locale icuLocale(const std::string& name) {
    icu::Locale locale(name.c_str());
    // Only the language is checked: "de_XX" stays as it is, while "xx_DE" becomes en_US_POSIX.
    if (locale.isBogus() || !languageIsKnown(locale)) locale = icu::Locale(kPOSIXLocale);
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

// Patterns by (kind, pattern request, locale): ICU's generators are costly to make and lists ask once per row.
std::string cachedPattern(int kind, const std::string& request, const std::string& localeIdentifier,
                          std::string (*make)(const std::string&, const icu::Locale&)) {
    static std::mutex lock;
    static std::map<std::tuple<int, std::string, std::string>, std::string> patterns;
    // The name is settled first, so the key holds the real identifier and never an empty one;
    // after setCurrentLocaleIdentifier a lookup uses another key, and old entries need no
    // clearing.
    const std::string name = localeIdentifier.empty() ? Locale::currentLocaleIdentifier() : localeIdentifier;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_tuple(kind, request, name);
    auto found = patterns.find(key);
    if (found != patterns.end()) return found->second;
    // make runs with the lock held, so each pattern is built once and other threads wait
    // meanwhile; it must not call cachedPattern, which would lock the same mutex again. What it
    // returns on failure is cached as well.
    return patterns.emplace(std::move(key), make(request, icuLocale(name))).first->second;
}

icu::DateFormat::EStyle icuStyleNamed(const std::string& name) {
    if (name == "short") return icu::DateFormat::kShort;
    if (name == "long") return icu::DateFormat::kLong;
    return icu::DateFormat::kMedium;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string Locale::currentLocaleIdentifier() {
    {
        std::lock_guard<std::mutex> guard(overrideLock());
        if (!overrideIdentifier().empty()) return overrideIdentifier();
    }
    return identifierFromEnvironment();
}

void Locale::setCurrentLocaleIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> guard(overrideLock());
    overrideIdentifier() = identifier;
}

std::string Locale::datePatternFromSkeleton(const std::string& skeleton, const std::string& localeIdentifier) {
    return cachedPattern(0, skeleton, localeIdentifier, [](const std::string& request, const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        // Without a generator the skeleton itself serves as the pattern, so "yyyyMMdd" comes back
        // unchanged.
        if (U_FAILURE(status) || !generator) return request;
        icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(request), status);
        return U_FAILURE(status) ? request : utf8(pattern);
    });
}

std::string Locale::timePattern(DateFormatterStyle style, const std::string& localeIdentifier) {
    if (style == DateFormatterStyle::None) return {};
    const std::string request = style == DateFormatterStyle::Short ? "short" : style == DateFormatterStyle::Long ? "long" : "medium";
    return cachedPattern(1, request, localeIdentifier, [](const std::string& request, const icu::Locale& locale) {
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icuStyleNamed(request), locale));
        // Only SimpleDateFormat exposes its pattern; a null format fails the cast too, so both
        // cases end in the fixed fallback.
        auto simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
        if (!simple) return std::string("HH:mm");
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return utf8(pattern);
    });
}

std::string Locale::datePattern(DateFormatterStyle style, const std::string& localeIdentifier) {
    if (style == DateFormatterStyle::None) return {};
    const std::string request = style == DateFormatterStyle::Short ? "short" : style == DateFormatterStyle::Long ? "long" : "medium";
    // Kind 2 keeps a date's "short" apart from a time's, which is stored under kind 1 in the same
    // map.
    return cachedPattern(2, request, localeIdentifier, [](const std::string& request, const icu::Locale& locale) {
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icuStyleNamed(request), locale));
        auto simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
        if (!simple) return std::string("MMMM d, y");
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return utf8(pattern);
    });
}

}  // namespace base
