// The app controller's dictation rows, on the viewer's dictation screen: closing the dictation (other content
// opened) and ending it (the user agreed to discard an active report).
#include <gtest/gtest.h>

#include <filesystem>

#include "Appearance/TovAppearance.h"
#include "DictationTestSupport.h"
#include "Shell/OrvixAppController.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedDocumentsDirectory.h"
#include "ui/IndexPath.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace orvixtest {
namespace {

class AppControllerDictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), screen.bundle.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        screen.bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        TovAppearance::applyBrandStyle();
        controller = OrvixAppController::create();
        std::weak_ptr<SpeechDictationViewController> form = screen.form;
        controller->setDictationViewControllerProvider(
            [form]() -> std::shared_ptr<BaseDictationViewController> { return form.lock(); });
    }
    void TearDown() override {
        controller->clearViewAndWorkflowControllers();
        controller.reset();
    }
    // Dictating over the viewer, with the findings spoken and copied into the report.
    void dictate() {
        screen.viewer->toggleDictationOverlay();
        screen.form->startOrEndDictationSession();
        DictationScreen::settle();
        ASSERT_EQ(screen.form->sessionState(), DictationSessionStateRecording);
        ASSERT_TRUE(DictationScreen::session()->recognize("findings"));
        ASSERT_TRUE(DictationScreen::session()->recognize("Lungs are clear"));
        screen.form->cacheReportText();
        ASSERT_TRUE(screen.form->hasUnsavedReport());
    }
    void expectReportCleared() {
        EXPECT_FALSE(screen.controls()->parentViewController());
        EXPECT_FALSE(screen.form->hasUnsavedReport());
        EXPECT_EQ(screen.form->findingsText()->text(), "");
    }

    DictationScreen screen;
    ScopedDocumentsDirectory documents;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    OrvixAppController::Ref controller;
};

TEST_F(AppControllerDictationTest, CloseDictationTakesTheControlsAwayAndClearsTheReportButKeepsTheSession) {
    dictate();
    controller->closeDictation();
    expectReportCleared();
    EXPECT_EQ(screen.form->sessionState(), DictationSessionStateRecording);
    EXPECT_TRUE(DictationScreen::session()->isOpen());
}

TEST_F(AppControllerDictationTest, EndingADictationClosesTheSessionToo) {
    struct Case {
        const char* name;
        std::function<void(OrvixAppController&)> end;
    };
    const Case cases[] = {
        {"endDictation", [](OrvixAppController& c) { c.endDictation(); }},
        {"endDictationAndCloseStudy", [](OrvixAppController& c) { c.endDictationAndCloseStudy(ui::IndexPath::forRow(0, 0)); }},
        {"endDictationAndLoadSeries", [](OrvixAppController& c) { c.endDictationAndLoadSeries(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dictate();
        c.end(*controller);
        DictationScreen::settle();
        expectReportCleared();
        EXPECT_EQ(screen.form->sessionState(), DictationSessionStateClosed);
        EXPECT_FALSE(DictationScreen::session()->isOpen());
        EXPECT_EQ(screen.controls()->dictateLabel()->text(), "Start");
    }
}

TEST_F(AppControllerDictationTest, WithoutADictationScreenTheRowsDoNothing) {
    dictate();
    controller->setDictationViewControllerProvider(nullptr);
    controller->closeDictation();
    controller->endDictation();
    controller->endDictationAndLoadSeries();
    EXPECT_TRUE(screen.form->hasUnsavedReport());
    EXPECT_EQ(screen.controls()->parentViewController(), screen.viewer->root);
}

}  // namespace
}  // namespace orvixtest
