// A developer's demo of the application's first screens (not part of the deliverable); scripts/run uses it.
//   orvix-demo add-server NAME ADDRESS
//       adds a server entry (plain http) to the user's server list; the first entry becomes the default.
//   orvix-demo walk --user NAME --out DIRECTORY      (the password is read from the first line of standard input)
//       runs the program's start-up without a window and plays its user: picks the first server on the server
//       selection screen, signs in on the login screen, opens the search panel's date range with its picker and
//       the modality screen, and writes a picture of each step to the directory; then, with the panel closed, it
//       searches, opens a study in the study browser and taps its series of two image stacks, which the viewer
//       shows (orvix-image-stacks.png with the notice of its stacks, orvix-viewer.png without it, and
//       orvix-image-quality.png with the image-quality popover opened as the menu opens it); taps the bar's menu
//       button (orvix-menu.png), its presets (orvix-menu-presets.png) and chooses one, then its "Share Study"
//       (orvix-share-study.png) and the form's "Done"; the menu's Help (orvix-help.png) and its light test page
//       (orvix-light-test.png); places a linear measurement in the first cell by a hold and a drag and pictures it
//       with the finger down (orvix-measure.png, the loupe and the length); toggles measure mode on and off and
//       plays the cine once buffered (orvix-cine.png); then has the
//       reference server change the layout to 1x2 and 2x2
//       ("POST /_control/layout") and writes the window with each layout (orvix-layout-1x1.png, -1x2, -2x2), then
//       with a slow load's bar over the first cell (orvix-layout-progress.png); back in 1x1 it browses the images
//       with the touch simulator (a drag through slices, a tap that steps one, a tap and drag for window and level,
//       a pinch and a two-finger pan) and writes orvix-navigate.png; opens the catalogue's picture, PDF and video
//       into the cell and pictures each (orvix-document-picture.png, -pdf, -video); taps the browser's report rows
//       (orvix-report-pdf.png, -text, -ris), each left with "Done"; starts the call from the share screen's
//       "Audio/Video" with a stand-in participant and pictures both windows (orvix-av-call.png); shows the share
//       screen with a second client joined by its link (orvix-collaboration.png) and ends the share with the call;
//       then opens a study-list link for that server
//       that names only a folder, confirms its sign-in over plain http in the window and pictures the "Access
//       Denied" that follows, whose "OK" returns to the server selection.
//       Right after the help screen it dictates a report: the menu's Dictation tile, Start and phrases typed into the
//       speech bar (orvix-dictation.png), Report (orvix-report.png), Submit and its OK.
// The user's data directory is the program's ($XDG_DATA_HOME/orvix). Exit status 0 when signed in, 1 otherwise.
// The walk's driver and its stages, one file each, are in walk/ (Walk.h).

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/Shell/OrvixComposition.h"
#include "platform/base/Exception.h"
#include "platform/ui/AlertController.h"
#include "walk/Walk.h"

using namespace zentile;
using namespace orvix;

namespace {

int usage() {
    std::fputs("usage: orvix-demo add-server NAME ADDRESS\n"
               "       orvix-demo walk --user NAME --out DIRECTORY   (password on standard input)\n",
               stderr);
    return 2;
}

int addServer(const std::string& name, const std::string& address) {
    auto list = ServerEntryList::create();
    // Added to the servers the user has, not in their place.
    list->loadConfiguredServerList();
    auto entry = ServerEntry::create();
    entry->setServerName(name);
    entry->setServerAddress(address);
    entry->setIsSecureConnection(false);
    list->addServerEntry(entry);
    std::printf("orvix-demo: %s (%s) added to %s\n", name.c_str(), address.c_str(), list->serverListFilePath().c_str());
    return 0;
}

int walk(const std::vector<std::string>& arguments) {
    std::string user;
    std::filesystem::path out;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--user") user = arguments[i + 1];
        else if (arguments[i] == "--out") out = arguments[i + 1];
        else return usage();
    }
    if (user.empty() || out.empty() || arguments.size() % 2 != 0) return usage();
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fputs("orvix-demo: no password on standard input\n", stderr);
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);
    return demo::Walk(user, std::move(password), out).run();
}

}  // namespace

int main(int argc, char** argv) {
    // One write per line, so that the walk's lines and the log's, which share the output, never split each other.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    composeOrvix();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The walk reads the alerts it answers from the record the tests use.
    ui::AlertController::setRecordsPresentedAlerts(true);
    try {
        if (arguments.size() == 3 && arguments[0] == "add-server") return addServer(arguments[1], arguments[2]);
        if (!arguments.empty() && arguments[0] == "walk") return walk({arguments.begin() + 1, arguments.end()});
    } catch (const base::Exception& e) {
        std::fprintf(stderr, "orvix-demo: %s\n", e.description().c_str());
        return 1;
    }
    return usage();
}

