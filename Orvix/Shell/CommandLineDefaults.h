#pragma once
// The program's stand-in for the platform's Settings application: "--set KEY=VALUE" on the command line writes one
// user default. The value takes the kind of the key's current value (the user's own or the registered default): a
// boolean reads YES/NO, true/false or 1/0 in any letter case, an integer or a real number reads as one, and any
// other key keeps the text. Nothing is written unless every setting of the command line reads.
//
// A launch URL (of the schemes "orvix" and "orvixs") reaches the program as one of its arguments, before, between
// or after the options (a desktop hands a link first, a person may type it last); only one is read. It may carry credentials, so no error text ever repeats an argument that looks like a URL.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"

namespace orvix {

class CommandLineDefaults : public base::Object {
public:
    struct Options {
        std::vector<std::pair<std::string, std::string>> settings;  // key and text, in command-line order
        bool help = false;
        bool tablet = false;  // "--tablet": a tablet's window of 1024 x 768 points with the tablet idiom
        bool phone = false;   // "--phone": a phone's window of 375 x 667 points with the phone idiom
        std::optional<std::string> launchURL = std::nullopt;  // the launch URL among the arguments
    };

    // The options of the arguments after the program's name; nullopt and a reason for anything else.
    static std::optional<Options> parse(const std::vector<std::string>& arguments, std::string& error);
    // The value of one setting as the defaults would store it; nullopt when the text does not read as the key's kind.
    static std::optional<base::Value> typedValue(const base::UserDefaults& defaults, const std::string& key,
                                                 const std::string& text);
    // Writes every setting, or none and a reason when one does not read.
    static bool apply(const Options& options, base::UserDefaults& defaults, std::string& error);

    static std::string usage();

    // Whether the window opens as a tablet's: as the options ask, else when the desktop has room for a tablet's
    // window (kTabletWidth by kTabletHeight; the room in points, nullopt where there is no desktop, as headless).
    static constexpr double kTabletWidth = 1024, kTabletHeight = 768;
    static bool opensAsTablet(const Options& options, std::optional<std::pair<double, double>> desktopRoom);

private:
    CommandLineDefaults() = default;
};

}  // namespace orvix
