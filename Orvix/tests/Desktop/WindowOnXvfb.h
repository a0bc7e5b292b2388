#pragma once
// The application's screens in this process's own desktop window on an X server of the test program's own (Xvfb),
// at one pixel a point, driven by a person's hands through XTest: what a test of a window fault needs. The X server
// starts once per test program, with its first such test; a test opens the key window with open() and ends it with
// the fixture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "VirtualDisplay.h"
#include "platform/base/RunLoop.h"
#include "platform/desktop/DisplayOptions.h"
#include "platform/desktop/SDLDisplayBackend.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orvixtest {

class WindowOnXvfbTest : public ::testing::Test {
protected:
    static constexpr double kBound = 30;  // seconds: generous, for a loaded machine under the sanitizers
    static constexpr const char* kTitle = "Orvix window test";

    // One X server for the test program's life, made when first asked for: the desktop library keeps its
    // connection to the first display it opened, also when the tests repeat.
    static desktoptest::VirtualDisplay* xserver(std::string* reason = nullptr) {
        static std::string why;
        static const std::unique_ptr<desktoptest::VirtualDisplay> server = [] {
            return desktoptest::VirtualDisplay::start(1280, 1024, why);
        }();
        if (reason) *reason = why;
        return server.get();
    }
    void SetUp() override {
        std::string reason;
        if (!xserver(&reason)) GTEST_SKIP() << reason;
        setenv("DISPLAY", xserver()->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        reader = std::make_unique<desktoptest::XDisplayReader>(xserver()->name());
        hands = std::make_unique<desktoptest::Hands>(xserver()->name());
        ASSERT_TRUE(reader->isOpen() && hands->ready());
    }
    void TearDown() override {
        if (backend) backend->stop();
        backend.reset();
        base::RunLoop::main().runOnce();
        ui::Transaction::flush();
        unsetenv("DISPLAY");
    }

    // The main screen's window on the X display, with its first frame shown.
    void open() {
        ui::Screen::mainScreen()->setScale(1);
        ui::DisplayOptions options;
        options.title = kTitle;
        options.scale = 1;
        std::string error;
        backend = ui::SDLDisplayBackend::create(options, error);
        ASSERT_TRUE(backend) << error;
        ASSERT_TRUE(backend->start());
        ASSERT_TRUE(pump([&] { return backend->frameCount() > 0 && reader->findWindow(kTitle).has_value(); }));
    }

    static bool pump(const std::function<bool()>& until, double seconds = kBound) {
        return base::RunLoop::main().runUntil(until, seconds);
    }
    // Where a point of a view lies on the X screen, in pixels.
    std::pair<int, int> onScreen(const std::shared_ptr<ui::View>& view, ui::Point point) {
        auto shown = reader->findWindow(kTitle);
        const ui::Point p = view->convertPointToView(point, nullptr);
        return {shown->x + static_cast<int>(p.x), shown->y + static_cast<int>(p.y)};
    }
    std::pair<int, int> centreOnScreen(const std::shared_ptr<ui::View>& view) {
        return onScreen(view, view->bounds().center());
    }

    std::unique_ptr<desktoptest::XDisplayReader> reader;
    std::unique_ptr<desktoptest::Hands> hands;
    std::shared_ptr<ui::SDLDisplayBackend> backend;
};

}  // namespace orvixtest
