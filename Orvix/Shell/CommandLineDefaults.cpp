/*
 * Reads the arguments into an Options value, then gives the settings their types and stores them.
 * parse checks form alone, so a setting leaves it as a key and a text. apply sends these pairs
 * through typedValue, which takes the kind from the value the defaults hold at that moment, so
 * registered defaults have to be in place before apply runs. opensAsTablet works from the same
 * Options and chooses the window's form.
 */
#include "Orvix/Shell/CommandLineDefaults.h"
#include "platform/base/TextValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace orvix {

namespace {

bool isLaunchURL(const std::string& argument) {
    const std::string lower = base::asciiLowercased(argument.substr(0, 7));
    return lower.rfind("orvix:", 0) == 0 || lower.rfind("orvixs:", 0) == 0;
}

}  // namespace

std::optional<CommandLineDefaults::Options> CommandLineDefaults::parse(const std::vector<std::string>& arguments,
                                                                       std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The launch URL may stand before, between or after the options, as a desktop or a person puts it.
        if (isLaunchURL(argument)) {
            if (options.launchURL) {
                error = "only one launch URL is read";
                return std::nullopt;
            }
            options.launchURL = argument;
        } else if (argument.find("://") != std::string::npos) {
            // Launch URLs were taken by the branch before, so what arrives here has another
            // scheme.
            error = "only orvix and orvixs URLs are launch URLs";
            return std::nullopt;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--tablet" || argument == "--phone") {
            (argument == "--tablet" ? options.tablet : options.phone) = true;
            if (options.tablet && options.phone) {
                error = "--phone and --tablet exclude each other";
                return std::nullopt;
            }
        } else if (argument == "--set") {
            if (i + 1 >= arguments.size()) {
                error = "--set needs KEY=VALUE";
                return std::nullopt;
            }
            // Stepping over the next argument keeps it from the tests above, so a setting whose
            // value contains "://" is not taken for a URL.
            const std::string& setting = arguments[++i];
            std::size_t equals = setting.find('=');
            // The key needs at least one character, the text may be empty. The first equals sign
            // divides: "a=b=c" gives the key "a" and the text "b=c".
            if (equals == std::string::npos || equals == 0) {
                error = "--set needs KEY=VALUE, not \"" + setting + "\"";
                return std::nullopt;
            }
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else {
            error = "unknown argument \"" + argument + "\"";
            return std::nullopt;
        }
    }
    return options;
}

std::optional<base::Value> CommandLineDefaults::typedValue(const base::UserDefaults& defaults, const std::string& key,
                                                           const std::string& text) {
    const base::Value current = defaults.objectForKey(key);
    if (current.isBool()) {
        const std::string word = base::asciiLowercased(text);
        if (word == "yes" || word == "true" || word == "1") return base::Value(true);
        if (word == "no" || word == "false" || word == "0") return base::Value(false);
        return std::nullopt;
    }
    if (current.isInteger()) {
        long long value = 0;
        auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Both tests are needed: "12x" parses as 12 without an error but stops before the x, while
        // an empty text or a number too large for long long sets the error.
        if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return base::Value(value);
    }
    if (current.isDouble()) {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // For an empty text strtod stops at the start, which is also the end, so the end test
        // alone would accept it as 0.
        if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
        return base::Value(value);
    }
    return base::Value(text);
}

bool CommandLineDefaults::apply(const Options& options, base::UserDefaults& defaults, std::string& error) {
    // Values are collected first and written in a second pass, so a failure at the third setting
    // leaves the first two unwritten. Of a key given twice, the later value is written last and
    // stays.
    std::vector<std::pair<std::string, base::Value>> values;
    for (const auto& [key, text] : options.settings) {
        auto value = typedValue(defaults, key, text);
        if (!value) {
            error = "the value of " + key + " does not read as its kind of setting";
            return false;
        }
        values.emplace_back(key, std::move(*value));
    }
    for (const auto& [key, value] : values) defaults.setObject(value, key);
    return true;
}

bool CommandLineDefaults::opensAsTablet(const Options& options, std::optional<std::pair<double, double>> desktopRoom) {
    // parse refuses both flags together, so once one is set the tablet flag alone gives the
    // answer.
    if (options.tablet || options.phone) return options.tablet;
    return desktopRoom && desktopRoom->first >= kTabletWidth && desktopRoom->second >= kTabletHeight;
}

std::string CommandLineDefaults::usage() {
    return "usage: orvix [LAUNCH-URL] [--tablet | --phone] [--set KEY=VALUE]... (in any order)\n"
           "  LAUNCH-URL       orvix://HOST[:PORT]/... or orvixs://... opens a session with that server, as a link would\n"
           "  --tablet         a tablet's window of 1024 x 768 points, with the tablet layouts (the default where the\n"
           "                   desktop has room for it)\n"
           "  --phone          a phone's window of 375 x 667 points (the default headless and on a smaller desktop)\n"
           "  --set KEY=VALUE  writes one user default (as the Settings application would); booleans take YES or NO\n";
}

}  // namespace orvix
