#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace refserver {

// Everything the server can be told at start-up. Each setting has a command-line option and, where a
// test harness or the demo script may want to set it without touching the command line, an environment
// variable; the command line wins.
struct Settings {
    int port = 0;                       // --port, REFSERVER_PORT; 0 picks a free port
    std::string usersFile;              // --users, REFSERVER_USERS: lines "name:sha256-hex-of-password"
    std::string demoUser = "demo:demo"; // --demo-user, REFSERVER_DEMO_USER: "name:password", used without a users file
    int threads = 64;                   // --threads: every open response channel holds one pool thread
    std::string boundary;               // --boundary: the multipart boundary line; random when empty
    bool boundaryPerSession = false;    // --boundary-per-session: each session gets a boundary of its own
    int heartbeatSeconds = 15;          // --heartbeat: idle stream keep-alive part interval; 0 disables
    bool commandFiltering = true;       // --command-filtering true|false: initial /Zentile/ClientCommandFiltering
    std::string stateFile;              // --state: initial application state (root element "ApplicationState")
    std::string typelessNamespace = "urn:zentile:typeless"; // --typeless-namespace
    bool exitWithStdin = false;         // --exit-with-stdin: stop when standard input reaches its end
    int frameWindow = 8;                // --frame-window: pictures a connection may have unacknowledged; 0: no limit
    bool verbose = false;               // --verbose: one line per request on stderr (no tokens, no queries)
    bool viewer = false;                // --viewer: sessions run the imaging viewer application (Viewer.cpp)
    int removedGraceMs = 10000;         // --removed-grace MS: a participant marked removed that stays is ended then

    // The application's HTTP interface (ApplicationInterface.h).
    std::string plugins = "imageviewer,cilicalapps"; // --plugins: names the about document lists, in order
    std::string protocol = "4.1.0";     // --protocol: the protocol version every plug-in states
    std::string release = "7.1.0";      // --release
    std::string revision = "20240601";  // --revision
    bool oauth = false;                 // --oauth: unsigned clients go to the identity provider on 127.0.0.2
    std::string oauthScheme = "orvix";  // --oauth-scheme: the scheme of the application's return address
    std::string demoServersFile;        // --demo-servers: the demonstration server list document
    std::vector<std::pair<std::string, int>> failures; // --fail ROUTE=STATUS (repeatable)
};

// Parses argv (and the environment). On a bad option, fills `error` and returns nothing; `--help` sets
// `helpRequested` and returns nothing.
std::optional<Settings> parseSettings(const std::vector<std::string>& args, std::string& error, bool& helpRequested);

std::string usageText();

} // namespace refserver
