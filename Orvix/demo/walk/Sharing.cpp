#include "Walk.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/Sharing/OrvixCollaborationParticipantTableViewCell.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/State/ZTApplicationState.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The menu's Collaboration tile opens the share screen, which starts a share; a second client of this process
// joins through the share's link as a participant signs in, and the host's list shows it beside the host
// (orvix-collaboration.png). The participant leaves, the host's End Session ends the share and closes the
// screen.
int Walk::walkCollaboration() {
    if (!openMenu() || !tapTile(TovMenuTagCollaboration)) return 1;
    auto screen = waitFor<OrvixCollaborationInfoViewController>("share screen");
    if (!screen) return 1;
    const auto& host = screen->imagingServiceController();
    base::RunLoop::main().runUntil([&] { return screen->shareUrl().has_value(); }, kBound);
    const auto address = host ? host->framework()->state()->getValueWithAppStatePath("/Collaboration/ShareURL")
                              : std::nullopt;
    const auto at = address ? address->find("zentile/share/") : std::string::npos;
    if (!screen->shareUrl() || at == std::string::npos) {
        std::fputs("orvix-demo: the share screen started no share\n", stderr);
        return 1;
    }
    // The participant: a guest with a session of its own on the same server, joining by the invitation alone
    // under the name and address a participant's sign-in gives. This process's cookie store holds the host's
    // sign-in for 127.0.0.1, so the guest reaches the same server as "localhost", where it brings no cookie
    // and no credentials, as a second program would.
    std::string base = address->substr(0, at);
    if (const auto host = base.find("//127.0.0.1"); host != std::string::npos) base.replace(host, 11, "//localhost");
    auto session = Session::createWithURL(*net::URL::parse(base));
    session->setServer(_delegate->orvixAppController()->sessionController()->session()->server());
    auto info = CollaborationInfo::create();
    info->setSharedURL(net::URL::parse(base));
    info->setSharedPath(address->substr(at));
    info->setName("Ann Participant");
    info->setEmail("ann@example.org");
    auto participant = ImagingServiceController::create(session);
    participant->joinSession(info);
    auto table = screen->participantTableView();
    const bool listed = base::RunLoop::main().runUntil(
        [&] {
            // Two rows once the participant's own name has reached the host.
            table->reloadData();
            table->layoutIfNeeded();
            auto row = table->numberOfRowsInSection(0) == 2
                           ? std::dynamic_pointer_cast<OrvixCollaborationParticipantTableViewCell>(
                                 table->cellForRowAtIndexPath({0, 1}))
                           : nullptr;
            return row && row->nameLabel()->text() == info->name();
        },
        kBound);
    base::RunLoop::main().runUntil([&] { return screen->view()->layer()->runningAnimations().empty(); }, kBound);
    const bool pictured = listed && picture("orvix-collaboration");
    if (participant->ztClientIsConnected()) participant->disconnectSynchronously(true);
    if (!listed) std::fputs("orvix-demo: the participant did not reach the host's list\n", stderr);
    if (!pictured) return 1;
    const auto items = screen->bottomToolbar() ? screen->bottomToolbar()->items()
                                               : std::vector<std::shared_ptr<ui::BarButtonItem>>{};
    if (items.empty() || items.back()->title() != "End Session") return 1;
    items.back()->performAction();
    if (!base::RunLoop::main().runUntil(
            [&] {
                return !screen->presentingViewController() &&
                       host->framework()->state()->getValueWithAppStatePath("/Collaboration/Started") ==
                           std::optional<std::string>("false");
            },
            kBound)) {
        std::fputs("orvix-demo: End Session did not end the share\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: a participant joined the share, which End Session ended\n");
    return 0;
}

}  // namespace demo
