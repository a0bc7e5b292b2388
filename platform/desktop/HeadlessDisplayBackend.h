#pragma once
// The display backend without a display: it draws the frames of every screen as a desktop would show them and
// keeps the last one of each, so that tests read what a person would see and a screenshot can be written.
// Main thread only.
#include <memory>
#include <vector>

#include "platform/desktop/DisplayBackend.h"

namespace ui {

class HeadlessDisplayBackend : public DisplayBackend {
public:
    static std::shared_ptr<HeadlessDisplayBackend> create(const DisplayOptions& options = {});
    ~HeadlessDisplayBackend() override;

    bool isHeadless() const override { return true; }
    // The last frame of a screen; nullptr before its first or once it is no longer shown.
    std::shared_ptr<Image> lastFrame(const std::shared_ptr<Screen>& screen) const;

protected:
    void present(const std::vector<ScreenFrame>& frames) override;
    void didStop() override { _frames.clear(); }

private:
    explicit HeadlessDisplayBackend(DisplayOptions options) : DisplayBackend(std::move(options)) {}

    std::vector<ScreenFrame> _frames;
};

}  // namespace ui
