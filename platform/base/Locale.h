#pragma once
// The user's locale for dates: its identifier, and the date and time patterns that its conventions give, from
// ICU's locale data (so they hold whatever locales the C library has installed).
//
// The current locale is the one set here, else the first of LC_ALL, LC_TIME and LANG that is set ("de_DE.UTF-8"
// gives "de_DE"); "C", "POSIX" or nothing give "en_US_POSIX". Patterns are Gregorian and use the letters that
// base::DateFormatter knows. Safe on any thread.
#include <string>

namespace base {

enum class DateFormatterStyle { None, Short, Medium, Long };

class Locale {
public:
    static std::string currentLocaleIdentifier();
    // Tests and settings pin the locale; an empty identifier follows the environment again.
    static void setCurrentLocaleIdentifier(const std::string& identifier);

    // The locale's pattern for the fields that a skeleton names, in the locale's order and with its separators
    // ("yyyyMMdd" gives "MM/dd/yyyy" in en_US_POSIX, "dd.MM.yyyy" in de_DE). An empty identifier is the current
    // locale; a language that ICU does not know gives the en_US_POSIX pattern.
    static std::string datePatternFromSkeleton(const std::string& skeleton, const std::string& localeIdentifier = {});
    // The locale's time pattern of a style ("h:mm a" with a narrow blank for Short in en_US, "HH:mm" in de_DE);
    // empty for DateFormatterStyle::None.
    static std::string timePattern(DateFormatterStyle style, const std::string& localeIdentifier = {});
    // The locale's date pattern of a style ("MMMM d, y" for Long in en_US, "d. MMMM y" in de_DE); empty for
    // DateFormatterStyle::None.
    static std::string datePattern(DateFormatterStyle style, const std::string& localeIdentifier = {});

private:
    Locale() = default;
};

}  // namespace base
