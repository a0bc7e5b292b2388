/*
 * Builds one checked settings value from environment variables and command line arguments, or
 * gives the caller an error text in its place. The environment is read first and the arguments
 * after it, so an option overwrites what a variable set. Numbers and booleans are checked as they
 * are read, by helpers that write their result only on success. Checks that depend on the final
 * values wait until all arguments are read, because options may come in any order.
 */
#include "Settings.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace refserver {

namespace {

// A variable that is set but empty counts as unset, so an empty REFSERVER_PORT keeps the default
// port instead of failing as a bad number.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Accepts the text only if all of it is a decimal number within the inclusive range; `out` keeps
// its earlier value on failure. For "80x", stol reads 80 and sets `used` to 2, which differs from
// the length 3, so the text is refused.
bool parseInt(const std::string& text, int minimum, int maximum, int& out) {
    try {
        size_t used = 0;
        long value = std::stol(text, &used, 10);
        if (used != text.size() || value < minimum || value > maximum) {
            return false;
        }
        // The range test above ran on the long, and both bounds are ints, so this cast cannot
        // change the value.
        out = static_cast<int>(value);
        return true;
    } catch (const std::exception&) {
        // stol throws when there are no digits, as for an empty text, and when the number does not
        // fit a long; both become an ordinary refusal.
        return false;
    }
}

// The match is exact and case-sensitive: "True" is refused, and `out` is then left alone.
bool parseBool(const std::string& text, bool& out) {
    if (text == "true" || text == "1" || text == "yes") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "no") {
        out = false;
        return true;
    }
    return false;
}

} // namespace

// The parser does not read this text, so an option added or changed in parseSettings must be
// changed here by hand too.
std::string usageText() {
    return "usage: reference-server [options]\n"
           "  --port N                 port on 127.0.0.1 (0: a free port; env REFSERVER_PORT)\n"
           "  --users FILE             users, one 'name:sha256-hex-of-password' a line (env REFSERVER_USERS)\n"
           "  --demo-user NAME:PASS    the one user when no users file is given (env REFSERVER_DEMO_USER)\n"
           "  --threads N              HTTP worker threads (each open response channel holds one)\n"
           "  --boundary TEXT          multipart boundary line (default: random, fixed for the process)\n"
           "  --boundary-per-session   give each session a boundary of its own\n"
           "  --heartbeat SECONDS      keep-alive part on idle response channels (0: none)\n"
           "  --command-filtering B    initial /Zentile/ClientCommandFiltering (true or false)\n"
           "  --state FILE             initial application state document\n"
           "  --typeless-namespace URI namespace bound to the prefix 'typeless' in the state\n"
           "  --frame-window N         pictures a client may leave unacknowledged (0: no limit)\n"
           "  --exit-with-stdin        stop when standard input closes\n"
           "  --verbose                log each request (method and route only)\n"
           "  --viewer                 sessions run the imaging viewer application\n"
           "  --removed-grace MS       end a removed participant's connection after MS if it stays\n"
           "  --plugins LIST           plug-ins of /zentile/server/about, comma-separated\n"
           "  --protocol VERSION       the protocol version the plug-ins state\n"
           "  --release TEXT           the release of /zentile/server/about\n"
           "  --revision TEXT          the revision of /zentile/server/about\n"
           "  --oauth                  send unsigned clients to the identity provider on 127.0.0.2\n"
           "  --oauth-scheme SCHEME    the scheme of the application's OAuth return address\n"
           "  --demo-servers FILE      the demonstration server list document\n"
           "  --fail ROUTE=STATUS      answer an application route with STATUS (about, authcheck, login,\n"
           "                           logout, oauth, demo); repeatable\n";
}

// An empty result has two meanings: with `helpRequested` true, help was asked for and `error` was
// not written; with it false, `error` holds the reason. Callers need to look at `helpRequested` to
// tell them apart.
std::optional<Settings> parseSettings(const std::vector<std::string>& args, std::string& error, bool& helpRequested) {
    // Whatever neither the environment nor an option sets keeps the default that Settings gives
    // it.
    Settings settings;
    helpRequested = false;
    // A bad port here ends parsing before any argument is looked at, even if --port would have
    // replaced it.
    if (auto value = env("REFSERVER_PORT"); value && !parseInt(*value, 0, 65535, settings.port)) {
        error = "REFSERVER_PORT is not a port number";
        return std::nullopt;
    }
    if (auto value = env("REFSERVER_USERS")) {
        settings.usersFile = *value;
    }
    if (auto value = env("REFSERVER_DEMO_USER")) {
        settings.demoUser = *value;
    }

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Takes the argument after the option and moves `i` onto it, so the loop's own increment
        // then skips it. The value is taken whatever it looks like: "--users --verbose" makes
        // "--verbose" the file name.
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string value;
        if (option == "--help" || option == "-h") {
            // Parsing stops here, so later arguments are not checked, while a mistake before
            // --help is still reported as an error.
            helpRequested = true;
            return std::nullopt;
        } else if (option == "--port") {
            if (!next(value)) return std::nullopt;
            if (!parseInt(value, 0, 65535, settings.port)) {
                error = "--port needs a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (option == "--users") {
            // Text options are written straight into the settings, so when one is repeated the
            // last value wins.
            if (!next(settings.usersFile)) return std::nullopt;
        } else if (option == "--demo-user") {
            if (!next(settings.demoUser)) return std::nullopt;
        } else if (option == "--threads") {
            if (!next(value)) return std::nullopt;
            if (!parseInt(value, 4, 4096, settings.threads)) {
                error = "--threads needs a number from 4 to 4096";
                return std::nullopt;
            }
        } else if (option == "--boundary") {
            if (!next(settings.boundary)) return std::nullopt;
        } else if (option == "--boundary-per-session") {
            settings.boundaryPerSession = true;
        } else if (option == "--heartbeat") {
            if (!next(value)) return std::nullopt;
            if (!parseInt(value, 0, 3600, settings.heartbeatSeconds)) {
                error = "--heartbeat needs a number of seconds from 0 to 3600";
                return std::nullopt;
            }
        } else if (option == "--command-filtering") {
            if (!next(value)) return std::nullopt;
            if (!parseBool(value, settings.commandFiltering)) {
                error = "--command-filtering needs true or false";
                return std::nullopt;
            }
        } else if (option == "--state") {
            if (!next(settings.stateFile)) return std::nullopt;
        } else if (option == "--typeless-namespace") {
            if (!next(settings.typelessNamespace)) return std::nullopt;
        } else if (option == "--exit-with-stdin") {
            settings.exitWithStdin = true;
        } else if (option == "--frame-window") {
            if (!next(value)) return std::nullopt;
            if (!parseInt(value, 0, 1000, settings.frameWindow)) {
                error = "--frame-window needs a number from 0 to 1000";
                return std::nullopt;
            }
        } else if (option == "--verbose") {
            settings.verbose = true;
        } else if (option == "--viewer") {
            settings.viewer = true;
        } else if (option == "--removed-grace") {
            if (!next(value)) return std::nullopt;
            if (!parseInt(value, 0, 3600000, settings.removedGraceMs)) {
                error = "--removed-grace needs a number of milliseconds from 0 to 3600000";
                return std::nullopt;
            }
        } else if (option == "--plugins") {
            if (!next(settings.plugins)) return std::nullopt;
        } else if (option == "--protocol") {
            if (!next(settings.protocol)) return std::nullopt;
        } else if (option == "--release") {
            if (!next(settings.release)) return std::nullopt;
        } else if (option == "--revision") {
            if (!next(settings.revision)) return std::nullopt;
        } else if (option == "--oauth") {
            settings.oauth = true;
        } else if (option == "--oauth-scheme") {
            if (!next(settings.oauthScheme)) return std::nullopt;
        } else if (option == "--demo-servers") {
            if (!next(settings.demoServersFile)) return std::nullopt;
        } else if (option == "--fail") {
            if (!next(value)) return std::nullopt;
            // Splits at the first '='. "login=503" gives the route "login" and the status 503;
            // "=503" has no route and "login=" has no number, so both are refused.
            size_t equals = value.find('=');
            int status = 0;
            if (equals == std::string::npos || equals == 0 || !parseInt(value.substr(equals + 1), 100, 599, status)) {
                error = "--fail needs ROUTE=STATUS with a status from 100 to 599";
                return std::nullopt;
            }
            // Entries are added in argument order and repeats are kept. The route name is not
            // compared with the known routes here.
            settings.failures.emplace_back(value.substr(0, equals), status);
        } else {
            error = "unknown option " + option;
            return std::nullopt;
        }
    }

    // The demo user matters only without a users file. This must follow the loop, since --users
    // may come after --demo-user.
    if (settings.usersFile.empty() && settings.demoUser.find(':') == std::string::npos) {
        error = "--demo-user needs the form NAME:PASSWORD";
        return std::nullopt;
    }
    // Opens the file only to learn whether it can be read, so a wrong path is reported at startup;
    // its content is not examined here.
    if (!settings.demoServersFile.empty() && !std::ifstream(settings.demoServersFile)) {
        error = "cannot read the demonstration server list " + settings.demoServersFile;
        return std::nullopt;
    }
    // The boundary is a line of its own in multipart output, and a line break inside it would
    // split that delimiter. An empty boundary passes.
    for (char c : settings.boundary) {
        if (c == '\r' || c == '\n') {
            error = "--boundary must be one line";
            return std::nullopt;
        }
    }
    return settings;
}

} // namespace refserver
