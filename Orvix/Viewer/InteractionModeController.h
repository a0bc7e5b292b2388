#pragma once
// The common base of a server-rendered view's interaction modes ("Navigate", "Measure"). The view controller owns
// one object per mode registered in the InteractionModeRegistry and keeps at most one active. The base's activation
// and deactivation only set isActive and its cancelInteractions does nothing; a subclass calls the base first and
// then does its own work.
//
// Main thread only.
#include <memory>

#include "platform/base/Object.h"

namespace orvix {

class ServerRenderedViewController;

inline constexpr const char* NavigateInteractionModeName = "Navigate";
inline constexpr const char* MeasureInteractionModeName = "Measure";

class InteractionModeController : public base::Object {
public:
    using Ref = std::shared_ptr<InteractionModeController>;

    // initWithServerRenderedViewController: (held weakly).
    static Ref create(const std::shared_ptr<ServerRenderedViewController>& controller);
    ~InteractionModeController() override = default;

    virtual void activateController();
    virtual void deactivateController();
    virtual void cancelInteractions();
    // The view's audio-video panel was shown or hidden; the base does nothing.
    virtual void setIsAudioVideoVisible(bool visible);

    bool isActive() const { return _isActive; }
    std::shared_ptr<ServerRenderedViewController> serverRenderedViewController() const {
        return _serverRenderedViewController.lock();
    }

protected:
    InteractionModeController() = default;
    void initWithServerRenderedViewController(const std::shared_ptr<ServerRenderedViewController>& controller);

private:
    bool _isActive = false;
    std::weak_ptr<ServerRenderedViewController> _serverRenderedViewController;
};

}  // namespace orvix
