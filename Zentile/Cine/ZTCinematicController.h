#pragma once
// Plays a server-generated sequence of frames (a cine loop or an image list) at a chosen frame period, forwards
// or in reverse, without a round trip per frame.
//
// At creation the controller asks the server-side application to generate the sequence ("GenerateCine"), then
// follows the frame catalogue that the server writes under its cine path ("FrameCount" and "MaxFrames" handlers),
// asks for frame images a few at a time ahead of the playback position, nearest first in the playing direction
// (one request per arriving frame part), keeps every frame it has fetched, and shows the current one in its cine
// view on the display's refresh. Playback does not wait for frames: a position whose frame has not arrived
// leaves the previous picture on screen.
//
// Server variants: 0 legacy cine ("/Cinematics/Cine-ID", upper-case id, "CinematicFrameRequest" with
// "CinematicId"); 1 image list with an upper-case id; 2 (and any other) image list with a lower-case id. Image
// lists live at "/ImageLists/ImageList-ID" and are asked with "ImageListFrameRequest" and "ImageListId".
//
// Threads: main thread only (the application's calls, the state handlers, the part handler and the display link
// all arrive there); no locks. Ownership: the view is held strongly, the framework and the delegate weakly. While
// it plays, the display link holds the controller strongly (a playing controller stays alive until playback is
// paused or stopped); the link is invalidated whenever playback pauses or stops and when the controller goes, so
// no refresh reaches it afterwards. Destruction queues "DestroyCine".
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace ui {
class DisplayLink;
}

namespace zentile {

class ZTCineView;
class ZTCinematicControllerDelegate;
class ZTFrame;
class ZTFramework;
class ZTMimePart;
class ZTValueChangedEventArgs;
class ZTWebClient;
class ZTXmlStateManager;

inline constexpr const char* kCineLegacyPath = "/Cinematics/Cine-%@";
inline constexpr const char* kCinePath = "/ImageLists/ImageList-%@";
// The display refresh period that the frame interval is counted in.
inline constexpr double kDeviceFrameInterval = 1.0 / 60.0;

enum ZTCinePlaybackState : std::int64_t {
    ZTCinePlaybackStateForward = 0,
    ZTCinePlaybackStateReverse = 1,
    ZTCinePlaybackStatePaused = 2,
};

class ZTCinematicController : public base::Object {
public:
    // initWithView:framework: (variant 2).
    static std::shared_ptr<ZTCinematicController> create(const std::shared_ptr<ZTCineView>& view,
                                                         const std::shared_ptr<ZTFramework>& framework);
    // initWithView:framework:useLegacyAppState: (variant 0 when set, else 2).
    static std::shared_ptr<ZTCinematicController> createWithLegacyAppState(const std::shared_ptr<ZTCineView>& view,
                                                                           const std::shared_ptr<ZTFramework>& framework,
                                                                           bool useLegacyAppState);
    // initWithView:framework:serverVersion:, the designated initialiser.
    static std::shared_ptr<ZTCinematicController> createWithServerVersion(const std::shared_ptr<ZTCineView>& view,
                                                                          const std::shared_ptr<ZTFramework>& framework,
                                                                          std::int64_t serverVersion);
    // The text form of a new guid: 36 lower-case characters.
    static std::string makeUUID();
    ~ZTCinematicController() override;

    // ---- playback (main thread)
    void playForward();
    void playReverse();
    void pause();
    void rewind();
    void ffwd();
    void stepBack();
    void stepForward();
    void startPlayback();
    void stopPlayback();
    // Kept for callers of the older interface; neither does anything.
    void queueCommand(const std::string& command);
    void create();

    // ---- properties
    double frameDeltaT() const { return _frameDeltaT; }
    // While playing, playback restarts with the new interval.
    void setFrameDeltaT(double frameDeltaT);
    std::int64_t state() const { return _state; }
    void setState(std::int64_t state);
    std::int64_t playbackState() const { return _playbackState; }
    void setPlaybackState(std::int64_t playbackState);
    const std::string& cinematicId() const { return _cinematicGUID; }
    const std::string& cinematicPath() const { return _cinematicPath; }
    std::int64_t frameCount() const { return _frameCount; }
    void setFrameCount(std::int64_t frameCount) { _frameCount = frameCount; }
    std::int64_t maxFrameCount() const { return _maxFrameCount; }
    void setMaxFrameCount(std::int64_t maxFrameCount) { _maxFrameCount = maxFrameCount; }
    std::int64_t currentFrameIndex() const { return _currentFrameIndex; }
    // Brought into 0 ... frameCount - 1 (0 when there are no frames); shows the frame there when it is known.
    void setCurrentFrameIndex(std::int64_t index);
    std::shared_ptr<ZTCinematicControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<ZTCinematicControllerDelegate>& delegate) { _delegate = delegate; }
    std::int64_t minimumBufferSize() const { return _minimumBufferSize; }
    void setMinimumBufferSize(std::int64_t size) { _minimumBufferSize = size; }
    std::int64_t frameRequestSize() const { return _frameRequestSize; }
    void setFrameRequestSize(std::int64_t size) { _frameRequestSize = size; }
    std::int64_t serverVersion() const { return _ztServerVersion; }
    const std::shared_ptr<ZTCineView>& cineView() const { return _cineView; }
    // The display link while playing, else nullptr.
    const std::shared_ptr<ui::DisplayLink>& displayLink() const { return _displayLink; }

    // ---- handlers and helpers (called by the state manager, the web client and the display link)
    void onStateChanged();
    void onFrameDeltaTChanged();
    void onFramePeriodChanged();
    void onFramePeriodFactorChanged();
    void onFrameCountChanged();
    void onMaxFramesChanged(std::shared_ptr<ZTValueChangedEventArgs> args);
    void onValidFramesChanged();
    void onFrameReceived();
    void onFrameDiscarded();
    void onCurrentFrameIndexChanged();
    void onPlaybackStateChanged();
    void onPresentationFramesPerSecondChanged();
    // A "CineFrameBatch" part. Records are read only as far as the part's data reaches: a record that runs past
    // the end (or claims a negative length) ends the reading, and the rest of the part is logged and dropped.
    void onMimePartReceived(std::shared_ptr<ZTMimePart> part);
    void onFrameCatalogUpdated(std::shared_ptr<ZTValueChangedEventArgs> args);
    void onTimer(const base::Value& displayLink);
    // 0 without frames; else the index brought into 0 ... frameCount - 1.
    std::int64_t wrapIndex(std::int64_t index) const;
    void fetchFrames();
    void displayFrame(const std::shared_ptr<ZTFrame>& frame);
    bool isFrameFetched(std::int64_t index) const;

    // What the controller holds (for the application's progress display and for tests).
    std::shared_ptr<ZTFrame> frameAtIndex(std::int64_t index) const;
    std::size_t fetchedFrameCount() const { return _frameFetched.size(); }
    std::size_t requestedFrameCount() const { return _frameRequested.size(); }

private:
    ZTCinematicController() = default;
    void initWithView(const std::shared_ptr<ZTCineView>& view, const std::shared_ptr<ZTFramework>& framework,
                      std::int64_t serverVersion);
    std::shared_ptr<ZTWebClient> client() const;
    // A position brought into 0 ... frameCount - 1 in 64 bits (0 without frames).
    std::int64_t positionInRange(std::int64_t index) const;
    std::shared_ptr<ZTXmlStateManager> stateManager() const;
    std::string maxFramesPath() const { return _cinematicPath + "/MaxFrames"; }
    std::string frameCountPath() const { return _cinematicPath + "/FrameCount"; }
    std::string framesPath() const { return _cinematicPath + "/Frames"; }
    // After a part: buffering (state 2) ends once the frames ahead in the playing direction are all fetched.
    void checkBuffering();

    std::shared_ptr<ui::DisplayLink> _displayLink;
    double _frameDeltaT = 0.05;
    std::shared_ptr<ZTCineView> _cineView;
    std::int64_t _state = 0;
    std::int64_t _playbackState = ZTCinePlaybackStatePaused;
    std::string _cinematicGUID;
    std::string _cinematicPath;
    std::int64_t _frameCount = 0;
    std::int64_t _maxFrameCount = 1000;
    std::int64_t _currentFrameIndex = 0;
    std::weak_ptr<ZTCinematicControllerDelegate> _delegate;
    std::int64_t _minimumBufferSize = 60;
    std::int64_t _frameRequestSize = 5;
    std::map<std::string, std::int32_t> _frameIndex;
    std::map<std::int32_t, std::shared_ptr<ZTFrame>> _frames;
    std::set<std::int32_t> _frameRequested;
    std::set<std::int32_t> _frameFetched;
    std::int64_t _ztServerVersion = 2;
    std::weak_ptr<ZTFramework> _framework;
};

}  // namespace zentile
