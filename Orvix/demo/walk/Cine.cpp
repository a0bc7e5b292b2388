/*
 * Switches the viewer into measure mode and back, then opens the cine, waits until it plays and
 * closes it again. Both features are driven by sending the same action twice through the
 * application controller, the second request undoing the first. The mode and the closing are
 * checked directly after their action, with no run loop pass between, so they must take effect
 * within the call; only the cine's buffering and playback are waited for. A failed check returns 1
 * at once and leaves the viewer in the state it had reached.
 */
#include "Walk.h"

#include <cstdint>
#include <cstdio>

#include "Zentile/Cine/ZTCinematicController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The viewer's interaction-mode toggle (WorkflowActionToggleInteractionMode) into measure mode, its measurement bar on
// the toolbar, and back; then cine (WorkflowActionShowCine) over the viewer, pictured playing once every frame is
// buffered (orvix-cine.png), and closed by a second request.
int Walk::walkCine() {
    const auto& app = _delegate->orvixAppController();
    const auto& viewer = app->imagingViewController();
    if (!viewer || !viewer->featuresManager()) return 1;
    const auto& features = viewer->featuresManager();
    const auto& bar = features->measurementBarViewController();
    // Asks the viewer anew at each call, so the same lambda serves before and after a toggle; no
    // mode reads as empty text.
    auto mode = [&] { return viewer->currentInteractionMode().value_or(""); };
    auto toggle = [&] {
        app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionToggleInteractionMode)}});
    };
    toggle();
    if (mode() != "Measure" || bar->parentViewController() != viewer || viewer->parentViewController()->toolbarItems().empty()) {
        std::fputs("orvix-demo: the viewer's toggle did not show the measurement bar\n", stderr);
        return 1;
    }
    toggle();
    if (mode() != "Navigate" || bar->parentViewController() || !viewer->parentViewController()->toolbarItems().empty()) {
        std::fputs("orvix-demo: the viewer's toggle did not return to navigating\n", stderr);
        return 1;
    }
    app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowCine)}});
    // Held by value, so the controller can still be asked for its parent and frame count after the
    // features manager has let go of it.
    const auto cine = features->cineViewController();
    const bool playing =
        cine && base::RunLoop::main().runUntil(
                    [&] {
                        const auto& controller = cine->cineController();
                        // The total must be above zero, since 0 received of 0 would otherwise pass
                        // as buffered. An index above 0 shows that playback has moved on: 40 of 40
                        // frames at index 0 still waits, at index 1 it passes.
                        return cine->bufferTotalCount() > 0 && cine->bufferReceivedCount() == cine->bufferTotalCount() &&
                               controller && controller->playbackState() == ZTCinePlaybackStateForward &&
                               controller->currentFrameIndex() > 0;
                    },
                    kBound);
    if (!playing) {
        std::fputs("orvix-demo: the cine did not play once buffered\n", stderr);
        return 1;
    }
    if (!picture("orvix-cine")) return 1;
    app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowCine)}});
    if (features->cineViewController() || cine->parentViewController()) {
        std::fputs("orvix-demo: a second cine request did not close the cine\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: measured and navigated through the viewer's toggle, played the cine of %lld frames\n",
                static_cast<long long>(cine->bufferTotalCount()));
    return 0;
}

}  // namespace demo
