#pragma once
// The viewer's holder of its feature controllers: the measurement bar and the image-quality panel, made when the
// viewer is built and kept for the manager's life, and the dictation screen, which only a configuration naming a
// dictation service of the supported type gets (made with the others). The viewer and the app controller reach the controllers through
// its properties. The cine screen is made when the viewer opens cine and kept until it closes itself (this manager
// is its delegate) or the viewer drops it.
//
// The imaging session, the server and the browser configuration are the viewer's and held weakly; a reference that
// is gone when a controller is made or the quality model is read or written makes or writes nothing and logs a
// warning. Main thread only.
#include <memory>

#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace orvix {

class BaseDictationViewController;
class ImagingServiceController;
class MeasurementBarViewController;
class OrvixImageQualityViewController;
class Server;
class StudyBrowserConfiguration;
class TOVAudioVideoModel;
class TovAudioVideoViewController;

class OrvixFeaturesManager : public base::Object, public OrvixCineViewControllerDelegate {
public:
    static constexpr double kQualityPanelWidth = 320;
    static constexpr double kQualityPanelHeight = 200;

    // Plain init is not supported (raises "-[OrvixFeaturesManager init] not supported").
    static std::shared_ptr<OrvixFeaturesManager> create();
    // initWithImagingServiceController:server:studyBrowserConfiguration:
    static std::shared_ptr<OrvixFeaturesManager> create(const std::shared_ptr<ImagingServiceController>& imaging,
                                                        const std::shared_ptr<Server>& server,
                                                        const std::shared_ptr<StudyBrowserConfiguration>& configuration);
    ~OrvixFeaturesManager() override;

    // The speech dictation screen, only for a dictation entry of the supported type, with the entry's two values
    // handed through; none otherwise.
    void createDictationViewController();
    void createMeasurementBarViewController();
    // A panel of 320 x 200 points shown as a popover; the server's non-zero qualities seed the quality model, at
    // once when the imaging session has its state, else when it arrives (initialAppStateLoaded).
    void createImageQualityPanel();
    void initialAppStateLoaded();
    // The panel takes the model's bounds, then its values; it is marked visible first.
    void updateQualityPanel();
    // The panel's values, truncated toward zero, become the model's.
    void updateQualityModel();
    // ---- cine (OrvixFeaturesManager+Cine.cpp)
    // A new cine screen for the imaging session, its view framed by the rectangle, this manager its delegate; it
    // becomes cineViewController. None, and a warning, when the imaging session is gone.
    std::shared_ptr<OrvixCineViewController> createCineViewControllerWithBounds(const ui::Rect& bounds);
    // The cine screen closed itself: cineViewController is cleared at once (the screen goes in a later pass, as
    // it is still on the stack of its own close).
    void cineViewControllerWasDismissed() override;

    std::shared_ptr<ImagingServiceController> imagingServiceController() const { return _imagingServiceController.lock(); }
    std::shared_ptr<Server> server() const { return _server.lock(); }
    std::shared_ptr<StudyBrowserConfiguration> studyBrowserConfiguration() const {
        return _studyBrowserConfiguration.lock();
    }
    const std::shared_ptr<BaseDictationViewController>& dictationViewController() const {
        return _dictationViewController;
    }
    void setDictationViewController(std::shared_ptr<BaseDictationViewController> controller) {
        _dictationViewController = std::move(controller);
    }
    const std::shared_ptr<MeasurementBarViewController>& measurementBarViewController() const {
        return _measurementBarViewController;
    }
    void setMeasurementBarViewController(std::shared_ptr<MeasurementBarViewController> controller) {
        _measurementBarViewController = std::move(controller);
    }
    const std::shared_ptr<OrvixImageQualityViewController>& imageQualityViewController() const {
        return _imageQualityViewController;
    }
    void setImageQualityViewController(std::shared_ptr<OrvixImageQualityViewController> controller) {
        _imageQualityViewController = std::move(controller);
    }
    const std::shared_ptr<OrvixCineViewController>& cineViewController() const { return _cineViewController; }
    void setCineViewController(std::shared_ptr<OrvixCineViewController> controller) {
        _cineViewController = std::move(controller);
    }

    // ---- audio-video model (OrvixFeaturesManager+AudioVideo.cpp)
    // A new model for the imaging session, replacing any earlier one; none, with a warning, when the session is
    // gone. The viewer calls it each time the session has its initial state.
    void createAudioVideoModel();
    const std::shared_ptr<TOVAudioVideoModel>& audioVideoModel() const { return _audioVideoModel; }
    void setAudioVideoModel(std::shared_ptr<TOVAudioVideoModel> model) { _audioVideoModel = std::move(model); }
    // ---- end of the audio-video model

    // ---- audio-video call (OrvixFeaturesManager+Call.cpp)
    // A new call screen for the model's credentials (none without a model), told whether this device hosts and
    // given the frame. A call screen still there is disconnected before it is let go, so no camera keeps sending.
    void startAudioVideoAsHost(bool host, const ui::Rect& frame);
    // Disconnects the call screen and lets it go; nothing without one.
    void stopAudioVideo();
    // While a call screen exists, the model asks the server for a new audio-video session.
    void refreshAudioVideoSession();
    // While a call screen exists, it takes the frame and lays its windows out again.
    void updateAudioVideoFrame(const ui::Rect& frame);
    const std::shared_ptr<TovAudioVideoViewController>& audioVideoViewController() const {
        return _audioVideoViewController;
    }
    void setAudioVideoViewController(std::shared_ptr<TovAudioVideoViewController> controller) {
        _audioVideoViewController = std::move(controller);
    }
    // ---- end of the audio-video call

private:
    OrvixFeaturesManager() = default;
    void seedQualityModel();

    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::weak_ptr<Server> _server;
    std::weak_ptr<StudyBrowserConfiguration> _studyBrowserConfiguration;
    std::shared_ptr<BaseDictationViewController> _dictationViewController;
    std::shared_ptr<MeasurementBarViewController> _measurementBarViewController;
    std::shared_ptr<TOVAudioVideoModel> _audioVideoModel;  // audio-video model
    std::shared_ptr<TovAudioVideoViewController> _audioVideoViewController;  // audio-video call
    std::shared_ptr<OrvixImageQualityViewController> _imageQualityViewController;
    std::shared_ptr<OrvixCineViewController> _cineViewController;
    bool _qualitySeedPending = false;
};

}  // namespace orvix
