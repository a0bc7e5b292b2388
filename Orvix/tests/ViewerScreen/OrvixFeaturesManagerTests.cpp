// The features manager on its own: no plain construction, and the viewer's references it holds weakly gone when
// it needs them.
#include <gtest/gtest.h>

#include <memory>

#include "Orvix/Dictation/SpeechDictationViewController.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/Exception.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"

using namespace zentile;
using namespace orvix;

namespace {

TEST(FeaturesManagerTest, PlainConstructionIsRefused) {
    EXPECT_THROW(OrvixFeaturesManager::create(), base::Exception);
}

TEST(FeaturesManagerTest, AnImagingSessionGoneWhenNeededMakesTheBarAndPanelButWritesNothingAndSaysSo) {
    auto app = orvixtest::RecordingAppServices::install();
    orvixtest::LogCapture log;
    auto session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
    session->server()->setFullQuality(90);
    auto configuration = StudyBrowserConfiguration::create();
    // Declared outside the inner block so that the manager outlives the imaging controller created
    // there.
    std::shared_ptr<OrvixFeaturesManager> manager;
    {
        // This local is the test's only owning pointer to the imaging controller. The manager
        // keeps just a weak reference, so the closing brace leaves it with nothing to reach, while
        // session and configuration live on to the end of the test.
        auto imaging = ImagingServiceController::create(session);
        manager = OrvixFeaturesManager::create(imaging, session->server(), configuration);
    }
    manager->createMeasurementBarViewController();
    manager->createImageQualityPanel();
    EXPECT_TRUE(manager->measurementBarViewController());
    // ASSERT rather than EXPECT, because the panel is dereferenced further down and a null one
    // must end the test here.
    ASSERT_TRUE(manager->imageQualityViewController());
    manager->initialAppStateLoaded();
    EXPECT_TRUE(log.contains("WARNING The image-quality panel was made without the server's qualities"));
    // The two updates run in opposite directions: this one fills the panel from the quality model,
    // and updateQualityModel takes the panel's values back to it. With no model, each has to log
    // its own warning and return normally.
    manager->updateQualityPanel();
    EXPECT_FALSE(manager->imageQualityViewController()->isVisible()) << "not filled";
    EXPECT_TRUE(log.contains("WARNING The image-quality panel cannot be filled without its quality model"));
    manager->updateQualityModel();
    EXPECT_TRUE(log.contains("WARNING The image-quality panel's values have no quality model to go to"));
}

TEST(FeaturesManagerTest, OnlyADictationEntryOfTheSupportedTypeGivesTheDictationScreen) {
    auto app = orvixtest::RecordingAppServices::install();
    auto session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
    // Kept alive through the whole loop, so a missing screen can only come from the dictation
    // entry and not from a lost imaging controller.
    auto imaging = ImagingServiceController::create(session);
    struct Case {
        // The entry is optional: std::nullopt in the last row stands for a configuration with no
        // dictation information, as distinct from a dictionary that lacks its Type.
        StudyBrowserConfiguration::Entry entry;
        bool screen;
    } cases[] = {
        {base::Dictionary{{"Type", "nusa"}, {"LicenseGUID", "licence"}, {"PartnerGUID", "partner"}}, true},
        {base::Dictionary{{"Type", "Nusa"}, {"LicenseGUID", "licence"}}, false},
        {base::Dictionary{{"LicenseGUID", "licence"}}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A fresh configuration and manager for each row keep a screen made for the first entry
        // from showing up in later ones.
        auto configuration = StudyBrowserConfiguration::create();
        configuration->setDictationInformation(c.entry);
        auto manager = OrvixFeaturesManager::create(imaging, session->server(), configuration);
        manager->createDictationViewController();
        // The cast gives null both for no controller and for one of another class, so either
        // counts as no dictation screen.
        auto screen = std::dynamic_pointer_cast<SpeechDictationViewController>(manager->dictationViewController());
        EXPECT_EQ(screen != nullptr, c.screen);
        if (screen) {
            EXPECT_TRUE(screen->hasDictationLicenseGUID() && screen->hasDictationPartnerGUID());
        }
    }
}

}  // namespace
