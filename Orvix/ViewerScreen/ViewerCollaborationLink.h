#pragma once
// The viewer in a shared (collaboration) session: the collaboration model's events, the rights, what a participant
// sees while the host shares no images, and the navigation bar's collaboration button and navigation state. Holds
// the notice shown to a participant, what it has seen of the session, and the viewer, weakly.
#include <cstdint>
#include <memory>
#include <string>

namespace orvix {

class HostNotSharingImagesViewController;
class ImagingViewController;

class ViewerCollaborationLink {
public:
    explicit ViewerCollaborationLink(std::weak_ptr<ImagingViewController> viewer);

    void collaborationStartedChanged(bool started);
    // Ends the viewer's part in a shared session: a participant's viewer is cleaned up and the app controller
    // shows "Session Ended" with the message; a host's (or a plain user's) viewer stays.
    void collaborationSessionEndedMessage(const std::string& message) const;
    // The host removed this participant: its session ends with the message that says so.
    void collaborationSessionHasBeenRemoved() const;
    void collaborationFailedWithMessage(const std::string& message) const;
    void collaboratingTypeChanged(std::uint64_t type);
    void collaborationCanInteractChanged(bool canInteract) const;
    void collaborationHostSharingImagesChanged(bool sharing);
    void collaborationSessionDidChange(double aspectRatio) const;

    void updateCollaborationButtonVisibility() const;
    // The collaboration button's action. Input goes off at any time; it goes on only for a host, or for a
    // participant while its own session holds the host's "interact" grant.
    void toggleCollaborationAcetate() const;

    // Shown to a participant while the host shares no images; none otherwise.
    const std::shared_ptr<HostNotSharingImagesViewController>& hostNotSharingImagesMessage() const {
        return _hostNotSharingImagesMessage;
    }

private:
    std::weak_ptr<ImagingViewController> _viewer;
    std::shared_ptr<HostNotSharingImagesViewController> _hostNotSharingImagesMessage;
    // Whether this viewer has seen its session's collaboration started: only a started one can end.
    bool _collaborationHasStarted = false;
    // Whether this viewer hid the shared session's confidential metadata as its host, so that only it shows it again.
    bool _hidConfidentialMetadataAsHost = false;
};

}  // namespace orvix
