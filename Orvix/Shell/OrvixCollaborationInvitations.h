#pragma once
// Collaboration invitations for the app controller: the share screen of the session (made once for the session's
// imaging session, shown again at each request), the answers that screen asks of its delegate, and a participant's
// start from a collaboration link: a new imaging session and viewer, which joins the share when it appears.
//
// It holds a weak reference to the app controller (the share screen's delegate, the owner of the screens) and the
// share screen. Main thread only.
#include <memory>
#include <string>

namespace orvix {

class OrvixAppController;
class OrvixCollaborationInfoViewController;

class OrvixCollaborationInvitations {
public:
    explicit OrvixCollaborationInvitations(std::weak_ptr<OrvixAppController> app) : _app(std::move(app)) {}

    // Made on first use for the session's imaging service controller (none without a session).
    const std::shared_ptr<OrvixCollaborationInfoViewController>& collaborationInfoViewController();
    void showCollaborationInfoView();
    // The share screen goes (the session's screens are cleared, or a new imaging session needs a new one).
    void dropCollaborationInfoViewController() { _collaborationInfoViewController.reset(); }
    // The viewer starts its call and the share screen closes.
    void didPushAudioVideo() const;
    bool serverSupportsSimplifiedUrlCollaborationLinks() const;
    void didEndSession() const;
    // The name and e-mail address from the launch URL's "user_name" and "user_email", else the sign-in screen.
    void showCollaboration();
    // Joins the share of the session's launch URL under that name in a new imaging session.
    void signIntoCollaborationWithName(const std::string& name, const std::string& email);

    // The share's path on the server: the launch URL's path, joined to a server address that ends in "/" without a
    // second one.
    static std::string sharedPath(const std::string& serverAddress, std::string launchPath);

private:
    std::weak_ptr<OrvixAppController> _app;
    std::shared_ptr<OrvixCollaborationInfoViewController> _collaborationInfoViewController;
};

}  // namespace orvix
