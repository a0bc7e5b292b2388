#pragma once
// Obtains what an audio and video call of the viewer's remote session needs, in three steps through the shared
// operation service: whether the server offers audio-video and where (the audio-video configuration operation); the
// session's audio-video collaboration, found under kAudioVideoCollaborationIdPath of the session's state tree or made
// anew on the server, its identifier written back to that path (no state update is queued for it: the value travels
// with the next update the application sends); and that collaboration's call credentials (the audio-video information
// operation). Once the three credentials have arrived it marks the imaging session's isAudioVideoSessionStarted, which
// the viewer observes; the features manager hands avApiKey(), avSessionId() and avToken() to the call screen.
//
// Every result is handled in one order: "Enabled" (a boolean, anything else is false; so a result of the audio-video
// information operation turns audioVideoEnabled off), then connecting to "ServerURL" when enabled, then
// "CollaborationId", then the three credentials, all or none. "Status" is not looked at.
//
// An identifier from the state tree (which any participant of a shared session can write) or from the server goes
// into the details address as one percent-encoded path segment; "." and ".." form no address ("Could not create
// endpoint URL."), so no identifier can point the request, and the user's cookies, at another path.
//
// The model follows the identifier at kAudioVideoCollaborationIdPath for its whole life, not only when it first reads
// it: when another value arrives there (the host started another call, and the server withdrew the earlier one), it
// drops the credentials it holds, unmarks isAudioVideoSessionStarted and asks for the new call's details; when the
// identifier goes (the session or its share ended), it drops the credentials and unmarks it. A result that names
// another collaboration than the one followed (a late answer about a call the session has left) is dropped whole, so
// it can neither bring back an old identifier nor hand over an old call's credentials.
//
// The credentials are held in memory only: no log line, no description, no file carries them.
//
// Threads: main thread only (results of the operation service arrive there); no locks. Ownership: the features
// manager holds the model, the operations under way hold it as their requester; the imaging session is held
// weakly, and a result that arrives after it (or its framework or state tree) has gone is dropped.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace zentile {
class ZTApplicationState;
class ZTValueChangedEventArgs;
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

class ImagingServiceController;

class TOVAudioVideoModel : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<TOVAudioVideoModel>;

    // The state path of the audio-video collaboration's identifier.
    static constexpr const char* kAudioVideoCollaborationIdPath = "/Collaboration/AudioVideoCollaborationId";
    // Relative to baseEndpoint (no leading slash): a new collaboration, and the prefix of one collaboration's
    // details, the identifier appended.
    static constexpr const char* kAudioVideoCollaborationIDRelativeURL = "zentile/av/collaborations";
    static constexpr const char* kAudioVideoCollaborationDetailsRelativeURL = "zentile/av/collaboration/";

    // Plain init is not supported (raises "-[TOVAudioVideoModel init] not supported").
    static Ref create();
    // initWithImagingServiceController: keeps the session weakly and asks for the audio-video configuration at
    // once. A missing session raises as plain init does.
    static Ref create(const std::shared_ptr<ImagingServiceController>& imagingServiceController);
    ~TOVAudioVideoModel() override;

    // OrvixOperationServiceClientProtocol: the results of the audio-video configuration and information operations.
    void processOperationResult(const base::Dictionary& result) override;

    // Takes the base address (none does nothing) and finds or creates the collaboration: the details of the
    // identifier the state tree holds (an empty text counts), else a new collaboration.
    void connectAudioVideoWithBaseURL(const std::optional<net::URL>& baseURL);
    // Asks the server for a new audio-video collaboration (the audio-video information operation for
    // kAudioVideoCollaborationIDRelativeURL against baseEndpoint). Before any base is known the request names no server
    // and fails.
    void getNewAudioVideoSessionId();
    // Logs the identifier and writes it at kAudioVideoCollaborationIdPath (no state update queued).
    void onCollaborationIDAvailableWithCollaborationID(const std::string& collaborationId);
    // Keeps the credentials and marks the imaging session's isAudioVideoSessionStarted.
    void onSessionDescriptionAvailableWithToken(const std::string& token, const std::string& apiKey,
                                                const std::string& sessionId);
    // The state manager's handler of every change of the tree (the root's child-changed and value-changed handler).
    // It may be called inside a change of the tree (a clear calls handlers at once): the identifier is read in a
    // later pass of the main run loop.
    void ztCollaborationIdChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    // The call's credentials: empty texts until they have arrived; later ones replace earlier ones.
    const std::string& avApiKey() const { return _avApiKey; }
    const std::string& avToken() const { return _avToken; }
    const std::string& avSessionId() const { return _avSessionId; }
    // The collaboration whose details the model holds or has asked for; none before the first, and after the
    // state tree dropped it.
    const std::optional<std::string>& collaborationId() const { return _collaborationId; }
    // Whether the last result handled said that audio-video is enabled.
    bool audioVideoEnabled() const { return _audioVideoEnabled; }
    // The base the audio-video resources are resolved against; none (the empty address) until a base is given.
    const std::optional<net::URL>& baseEndpoint() const { return _baseEndpoint; }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const {
        return _imagingServiceController.lock();
    }

    // Names what the model holds, never the credentials themselves.
    std::string description() const override;

private:
    TOVAudioVideoModel() = default;
    void requestAudioVideoInfo(const std::optional<net::URL>& endpoint, const std::optional<net::URL>& baseEndpoint);
    void requestCollaborationDetails(const std::string& collaborationId);
    void listenForCollaborationId(const std::shared_ptr<zentile::ZTApplicationState>& state);
    // Compares the identifier the state tree holds now with the one followed and moves to it.
    void followCollaborationId();
    // Whether a result naming this collaboration belongs to the one followed (or to a new one asked for).
    bool acceptsCollaboration(const std::string& collaborationId) const;
    void dropCredentials();

    std::string _avApiKey;
    std::string _avToken;
    std::string _avSessionId;
    bool _audioVideoEnabled = false;
    std::optional<net::URL> _baseEndpoint;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::optional<std::string> _collaborationId;
    bool _awaitingNewCollaboration = false;
    bool _followPending = false;
    std::weak_ptr<zentile::ZTXmlStateManager> _listenedManager;
};

}  // namespace orvix
