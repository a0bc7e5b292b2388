/*
 * Draws a linear measurement with a simulated finger and pictures it while the finger is still
 * down. The order matters: the mode must be active before the touch, the press must register
 * before the drag, and the server's answer, a new picture and a new loupe copy must follow one
 * another before the screenshot. Local flags carry the result of each wait to the next, so that
 * the finger is lifted before a failure is returned.
 */
#include "Walk.h"

#include <cstdio>
#include <memory>
#include <string>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Measurements/LoupeViewController.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// A linear measurement in the first cell: a hold until the mode presses, a drag, the picture with the finger
// still down (the loupe, its crosshair and the length), the lift, and back to navigating.
int Walk::walkMeasure() {
    auto layout = layoutView();
    auto content = firstContent();
    if (!layout || !content) return 1;
    // Looked up on every call, since the cell's active controller changes with the mode. Null
    // stands for any other mode and for a measure controller that is not active yet, which is why
    // the same test serves for entering and for leaving.
    auto mode = [&]() -> std::shared_ptr<MeasureInteractionModeController> {
        auto active = std::dynamic_pointer_cast<MeasureInteractionModeController>(content->activeInteractionModeController());
        return active && active->isActive() ? active : nullptr;
    };
    layout->viewLayoutController()->cmdSetInteractionMode("Measure", std::string("LinearMeasurement"));
    if (!base::RunLoop::main().runUntil([&] { return mode() != nullptr; }, kBound)) {
        std::fputs("orvix-demo: the first cell did not go into measure mode\n", stderr);
        return 1;
    }
    auto view = content->serverRenderedView();
    // The local variable layout hides the method of that name, hence the explicit this.
    this->layout();
    const auto bounds = view->bounds();
    // Takes fractions of the view and gives window coordinates, which the touches need. In a view
    // of 500 x 400, at(0.3, 0.6) is the point (150, 240) before the conversion.
    auto at = [&](double x, double y) {
        return view->convertPointToView({bounds.width() * x, bounds.height() * y}, _delegate->window().get());
    };
    auto pictures = std::make_shared<Pictures>();
    view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
    auto finger = _touches->touchDown(at(0.3, 0.6));
    // The finger rests without moving until the mode reports the button as pressed; a drag begun
    // earlier would not start from a registered press.
    const bool pressed = base::RunLoop::main().runUntil([&] { return mode() && mode()->mouseButtonState() == 1; }, kBound);
    if (!pressed) {
        // The touch is ended on this path too, so that no finger stays down after the return.
        _touches->touchUp(finger);
        std::fputs("orvix-demo: the hold did not press the measure tool\n", stderr);
        return 1;
    }
    // The drag is level, from 0.3 to 0.7 of the width, in four steps. The loop is drained after
    // each, within a short bound, so that the moves are handled one at a time.
    for (double x : {0.4, 0.5, 0.6, 0.7}) {
        _touches->touchMove(finger, at(x, 0.6));
        base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
    }
    // The server has the whole drag once a command queued after it is answered; then a picture drawn since,
    // and the loupe's copy of it.
    const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
    bool answered = false;
    imaging->framework()->client()->queueCommand("WalkMeasureMarker",
                                                 [&answered](const std::shared_ptr<ZTCommandResponseEventArgs>&) {
                                                     answered = true;
                                                 });
    const auto& loupe = mode()->loupeViewController();
    bool shown = base::RunLoop::main().runUntil([&] { return answered; }, kBound);
    if (shown) {
        // Cleared before the refresh, so that pictures drawn during the drag do not count as the
        // new one.
        pictures->count = 0;
        view->refresh();
        shown = base::RunLoop::main().runUntil(
            [&] {
                const auto& text = loupe->measurementTooltip()->text();
                // The rfind from position 0 tests only the start of the text: "0.00 mm" is turned
                // down as no length yet, while "10.00 mm" passes.
                return !loupe->view()->isHidden() && !text.empty() && text.rfind("0.00", 0) != 0 && pictures->count > 0;
            },
            kBound);
    }
    // The loupe copies the view on its own timer: a copy made after that picture.
    const auto before = loupe->loupeImageView()->image();
    // A new copy is recognised by its being a different image object, not by its contents. The
    // wait is skipped if no length was shown.
    const bool copied = shown && base::RunLoop::main().runUntil(
                                     [&] {
                                         const auto now = loupe->loupeImageView()->image();
                                         return now && now != before;
                                     },
                                     kBound);
    // This has to come before the lift below, as the picture is meant to show the loupe with the
    // finger down.
    const bool written = shown && copied && picture("orvix-measure");
    if (shown) std::printf("orvix-demo: measured %s\n", loupe->measurementTooltip()->text().c_str());
    _touches->touchUp(finger);
    if (!shown) std::fputs("orvix-demo: the loupe showed no length\n", stderr);
    if (!written) return 1;
    // The mode is set back so that later steps find the cell navigating; the measurement itself is
    // not removed here.
    layout->viewLayoutController()->cmdSetInteractionMode("Navigate", std::nullopt);
    if (!base::RunLoop::main().runUntil([&] { return mode() == nullptr; }, kBound)) {
        std::fputs("orvix-demo: the first cell did not go back to navigating\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: placed a linear measurement with the loupe showing its length\n");
    return 0;
}

}  // namespace demo
