#pragma once
// What the call screen's tests share, over the stand-in kit and over the real one: a tablet's key window with a
// viewer, the call screen shown over it, and a teardown that ends the call and runs what that posted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/RunLoop.h"
#include "support/MainLoopSettling.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace orvixtest {

using testsupport::settleMainLoop;

class CallScreenFixture : public ::testing::Test {
protected:
    // The device's name is the name this side's stream has in the call.
    explicit CallScreenFixture(std::string deviceName) : _deviceName(std::move(deviceName)) {}

    void SetUp() override {
        ui::Device::currentDevice()->setName(_deviceName);
        window = ScopedUiState::keyWindow({0, 0, 1024, 768});
        viewer = ui::ViewController::create();
        viewer->view()->setFrame(window->bounds());
        window->setRootViewController(viewer);
    }
    void TearDown() override {
        if (screen) screen->disconnect();
        screen.reset();
        settleMainLoop();
        ui::Device::currentDevice()->setName("");
    }
    // A call screen over the viewer, connecting with the call's credentials.
    std::shared_ptr<orvix::TovAudioVideoViewController> showCallScreen(bool host, const std::string& apiKey,
                                                                const std::string& sessionId,
                                                                const std::string& token) {
        screen = orvix::TovAudioVideoViewController::create();
        screen->setIsHost(host);
        screen->view()->setFrame(viewer->view()->bounds());
        orvix::showContentViewController(*viewer, screen);
        screen->connectWithApiKey(apiKey, sessionId, token);
        return screen;
    }

    ScopedUiState ui;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> viewer;
    std::shared_ptr<orvix::TovAudioVideoViewController> screen;

private:
    std::string _deviceName;
};

}  // namespace orvixtest
