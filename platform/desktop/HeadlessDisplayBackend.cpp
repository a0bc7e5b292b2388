/*
 * Keeps the list from the latest present(), where lastFrame() finds a screen's image by comparing
 * pointers.
 */
#include "platform/desktop/HeadlessDisplayBackend.h"

namespace ui {

std::shared_ptr<HeadlessDisplayBackend> HeadlessDisplayBackend::create(const DisplayOptions& options) {
    return std::shared_ptr<HeadlessDisplayBackend>(new HeadlessDisplayBackend(options));
}

// Called here because didStop() still reaches this class; in the base destructor it no longer
// would.
HeadlessDisplayBackend::~HeadlessDisplayBackend() { stop(); }

std::shared_ptr<Image> HeadlessDisplayBackend::lastFrame(const std::shared_ptr<Screen>& screen) const {
    for (const auto& frame : _frames)
        if (frame.screen == screen) return frame.image;
    return nullptr;
}

void HeadlessDisplayBackend::present(const std::vector<ScreenFrame>& frames) { _frames = frames; }

}  // namespace ui
