// The viewer's opening, its menu and collaboration invitations, each on the app controller that owns it, with a
// session controller that never contacts its server: the pure rules (a dataset's title, a share's path) as tables,
// then what each makes, keeps and drops.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixCollaborationInvitations.h"
#include "Orvix/Shell/OrvixImageViewerMenu.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/Shell/OrvixViewerOpening.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "platform/net/URL.h"
#include "support/AppControllerFixture.h"
#include "platform/ui/NavigationController.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// The title is the last path component once trailing slashes are dropped, so "a/b///" gives "b"
// and "/a//" gives "a". A path made of slashes alone collapses to "/", an empty path stays empty,
// and a path without a slash is its own title.
TEST(ViewerOpeningRules, ADatasetsViewerIsTitledWithThePathsLastComponent) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"/studies/chest/", "chest"}, {"/studies/chest", "chest"}, {"chest", "chest"}, {"/", "/"},
        {"//", "/"},                  {"", ""},                    {"/a//", "a"},      {"a/b///", "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvixViewerOpening::datasetTitle(c.path), c.title) << c.path;
}

TEST(CollaborationInvitationRules, TheSharesPathJoinsTheServersAddressWithOneSlash) {
    struct Case {
        const char* server;
        const char* launchPath;
        const char* shared;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/", "/share/abc", "share/abc"},
        {"http://127.0.0.1:8080", "/share/abc", "/share/abc"},
        {"http://127.0.0.1:8080/", "share/abc", "share/abc"},
        {"", "/share/abc", "/share/abc"},
        {"http://127.0.0.1:8080/", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrvixCollaborationInvitations::sharedPath(c.server, c.launchPath), c.shared) << c.server << c.launchPath;
}

class ViewerCollaboratorsTest : public AppControllerFixture {};

// Launching a dataset makes the viewer without attaching it to a parent; showing it is a separate
// step that must bear being repeated. The drop has to undo both and also cut the delegate.
TEST_F(ViewerCollaboratorsTest, TheViewerIsShownOnceOverTheMainViewAndDroppedWithItsDelegate) {
    useSession();
    const auto& opening = controller->viewerOpening();
    opening.dropImagingViewController();  // none yet: nothing to drop
    opening.launchImageViewerFromPath("/studies/chest");
    // This reference keeps the viewer alive after the controller drops it, so its parent and
    // delegate can still be read at the end of the test.
    const auto viewer = controller->imagingViewController();
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->parentViewController()) << "a dataset launch shows nothing";
    opening.showImagingView();
    EXPECT_EQ(viewer->parentViewController(), controller->orvixMainViewController());
    // Counted after the first showing, so a second showing that added the viewer again would raise
    // the number.
    const auto children = controller->orvixMainViewController()->childViewControllers().size();
    opening.showImagingView();
    EXPECT_EQ(controller->orvixMainViewController()->childViewControllers().size(), children) << "shown once";
    opening.dropImagingViewController();
    EXPECT_FALSE(controller->imagingViewController());
    EXPECT_FALSE(viewer->parentViewController());
    EXPECT_FALSE(viewer->delegate()) << "a dropped viewer reaches no app controller";
}

// Closing and dismissing are two ways out of a shown menu, and each must leave it both hidden and
// without a parent. Clearing the controllers then ends the menu's life with the session.
TEST_F(ViewerCollaboratorsTest, TheMenuIsMadeOnceTogglesOverTheMainViewAndIsDroppedWithTheSession) {
    auto& menu = controller->imageViewerMenu();
    // Both calls come before the test has asked for the menu or the navigation controller, so
    // neither may depend on the test having done so.
    menu.closeImageViewerMenu();
    menu.dismissImageViewerMenu();
    // The result is not used; the call is made for its effect, ahead of the menu being toggled
    // over the main view.
    controller->orvixMainNavigationController();
    const auto made = menu.orvixMenuViewController();
    ASSERT_TRUE(made);
    EXPECT_EQ(controller->orvixMenuViewController(), made) << "the controller's menu is its collaborator's";
    EXPECT_FALSE(menu.menuImagingViewer()) << "no viewer, nothing for the menu to ask";
    menu.toggleImageViewerMenu();
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->parentViewController(), controller->orvixMainViewController());
    menu.closeImageViewerMenu();
    EXPECT_FALSE(made->isVisible());
    EXPECT_FALSE(made->parentViewController());
    // Toggled open again so that the dismissal starts from a shown menu, not from the one just
    // closed.
    menu.toggleImageViewerMenu();
    menu.dismissImageViewerMenu();
    EXPECT_FALSE(made->isVisible());
    EXPECT_FALSE(made->parentViewController());
    controller->clearViewAndWorkflowControllers();
    EXPECT_FALSE(made->delegate()) << "the dropped menu reaches no app controller";
    // The old menu is still held here, so a new one cannot happen to get the same address and the
    // comparison is reliable.
    EXPECT_NE(menu.orvixMenuViewController(), made) << "a new session makes a new menu";
}

// Goes through three states in order: no session, a session with a launch URL, and a participant's
// sign-in that replaces the imaging session. The share screen must be absent, then made once and
// kept, then made anew.
TEST_F(ViewerCollaboratorsTest, TheShareScreenFollowsTheImagingSessionItWasMadeFor) {
    auto& invitations = controller->collaborationInvitations();
    EXPECT_FALSE(invitations.collaborationInfoViewController()) << "none without a session";
    invitations.signIntoCollaborationWithName("Reader", "reader@example.org");
    // Without a session the sign-in leaves exactly one matching line and makes no viewer, which
    // the next check confirms.
    EXPECT_EQ(linesWith("A collaboration sign-in without a session"), 1u);
    EXPECT_FALSE(controller->imagingViewController());

    auto session = useSession();
    // The launch URL is set on the session before the share screen is first asked for.
    session->session()->setLaunchURL(net::URL::parse("http://127.0.0.1:1/share/abc"));
    const auto screen = invitations.collaborationInfoViewController();
    ASSERT_TRUE(screen);
    EXPECT_EQ(controller->collaborationInfoViewController(), screen);
    EXPECT_EQ(invitations.collaborationInfoViewController(), screen) << "made once";
    EXPECT_FALSE(invitations.serverSupportsSimplifiedUrlCollaborationLinks()) << "no compatibility known";
    // A participant's sign-in: a new imaging session, a new viewer that joins the share, and a new share screen.
    const auto earlier = controller->imagingServiceController();
    invitations.signIntoCollaborationWithName("Reader", "reader@example.org");
    const auto viewer = controller->imagingViewController();
    ASSERT_TRUE(viewer);
    // The sign-in must replace the imaging service controller rather than reuse it; the new share
    // screen expected below goes with this change.
    EXPECT_NE(controller->imagingServiceController(), earlier);
    EXPECT_EQ(viewer->parentViewController(), controller->orvixMainViewController());
    EXPECT_TRUE(viewer->delegate());
    // Asked for after the sign-in, while the first screen is still held, so a cached screen from
    // the earlier imaging session would be caught as equal.
    const auto next = invitations.collaborationInfoViewController();
    ASSERT_TRUE(next);
    EXPECT_NE(next, screen);
    controller->clearViewAndWorkflowControllers();
    // The getter makes a screen on demand, but after the clearing there is no session to make one
    // for, so it gives null instead of a fresh screen.
    EXPECT_FALSE(invitations.collaborationInfoViewController()) << "dropped with the session";
}

}  // namespace
}  // namespace orvixtest
