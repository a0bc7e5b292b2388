#include "Walk.h"

#include <cstdio>
#include <string>

#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/ui/Application.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// A link as another program would hand it over, while a session is signed in: a study list that names only a
// folder, which no study list may open.
int Walk::launchDenied() {
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    auto entry = list->defaultServer();
    if (!entry || !entry->serverAddress()) return 1;
    const std::string link = "orvix://" + *entry->serverAddress() + "/studylist?FolderUUID=demo-folder&username=" +
                             _user + "&password=" + _password;
    ui::Application::sharedApplication()->deliverURL(link);
    // The signed-in session ends only once the user agrees.
    auto end = alertTitled("End Session?");
    if (!end || !tapAlertButton(end, "End Session")) return 1;
    auto question = alertTitled("Unencrypted Connection");
    if (!question || !tapAlertButton(question, "Sign In")) return 1;
    auto denied = alertTitled("Access Denied");
    if (!denied || !picture("orvix-launch-access-denied") || !tapAlertButton(denied, "OK")) return 1;
    if (!waitFor<OrvixServerSelectionViewController>("server selection screen after Access Denied")) return 1;
    std::printf("orvix-demo: the link that names only a folder was denied\n");
    return 0;
}

}  // namespace demo
