#pragma once
// A test of the application controller as the program makes it: over the shipped resources, with the image viewer
// as the compatible plug-in, the brand style applied and a fresh operation service, the log captured and the
// application services recorded. A fixture derives from it; what it registers before the controller is made goes
// in beforeController(), and what it puts back after the controller has gone in afterController().
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/net/URL.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"

namespace orvixtest {

class AppControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        orvix::TovAppearance::applyBrandStyle();
        orvix::OrvixOperationService::destroyInstance();
        beforeController();
        controller = orvix::OrvixAppController::create();
    }
    void TearDown() override {
        if (controller) {
            if (const auto& session = controller->sessionController())
                session->session()->setLogoutWhenSessionEnds(false);
            controller->clearViewAndWorkflowControllers();
            controller.reset();
        }
        afterController();
        orvix::OrvixOperationService::destroyInstance();
    }
    virtual void beforeController() {}
    virtual void afterController() {}

    // A session controller for a server that is never contacted, as the current one.
    orvix::SessionController::Ref useSession(const std::string& address = "http://127.0.0.1:1") {
        auto session = orvix::SessionController::create(*net::URL::parse(address), false);
        session->session()->server()->setName(std::string("Test server"));
        session->session()->setLogoutWhenSessionEnds(false);
        controller->appWorkflowController()->setSessionController(session);
        return session;
    }
    // The captured log lines that hold the text.
    std::size_t linesWith(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log.lines()) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    ScopedUiState state;
    LogCapture log;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    orvix::OrvixAppController::Ref controller;
};

}  // namespace orvixtest
