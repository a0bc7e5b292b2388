#pragma once
// The viewer's audio-video call: the features manager's call screen shown over the viewer as a child screen, and
// the participant's call that follows the imaging session's "isAudioVideoSessionStarted": it starts by itself when
// a call's credentials arrive, moves to another call when the session names one, and ends when the session's call
// does.
// Holds only the viewer, weakly.
#include <memory>

namespace orvix {

class ImagingViewController;

class ViewerAudioVideoLink {
public:
    explicit ViewerAudioVideoLink(std::weak_ptr<ImagingViewController> viewer);

    // A toggle: stops the call that is shown, else starts one over the viewer's bounds (as host when this user hosts
    // the collaboration), shown as a child screen, and tells the layout that a call is visible.
    void startAudioVideo() const;
    // Only while a call is shown: takes it off the viewer and ends it.
    void stopAudioVideo() const;
    // While a call is shown: the server is asked for a new audio-video session, then the call stops.
    void endAudioVideoSession() const;
    // Registers, with the viewer as observer, the observation of the imaging session's
    // "isAudioVideoSessionStarted". When it turns off, a call shown (the host's too) stops: its call was withdrawn.
    // When it is on, a participant whose viewer has an audio-video model joins the model's call, leaving a shown
    // call of another session first; a call already shown for that session goes on. The host starts calls from
    // the share screen only.
    void observeAudioVideoSession() const;

private:
    void audioVideoSessionStartedChanged() const;

    std::weak_ptr<ImagingViewController> _viewer;
};

}  // namespace orvix
