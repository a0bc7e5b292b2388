// The report form with the speech dictation screen, driven as a user does (taps on the floating controls and the
// bars, utterances through the stand-in kit), against the reference server: the report reaches the server's
// record, and the outcome of the submission decides what is left on screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "DictationTestSupport.h"
#include "Dictation/DictationReport.h"
#include "Operations/ListOperationTestSupport.h"
#include "TovUIElements/OrvixProgressMonitorViewController.h"
#include "support/LogCapture.h"
#include "ui/Device.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"

namespace orvixtest {
namespace {

using Json = nlohmann::json;

class DictationFormTest : public ListOperationTest {
protected:
    void SetUp() override {
        ListOperationTest::SetUp();
        screen = std::make_unique<DictationScreen>();
    }
    void TearDown() override {
        screen.reset();
        ListOperationTest::TearDown();
    }
    std::vector<Json> received() const { return Json::parse(server->control("GET", "/_control/reports").body); }
    void scriptStatus(int status) {
        ASSERT_EQ(server->control("POST", "/_control/reports?status=" + std::to_string(status), {}, "text/plain").status,
                  200);
    }
    const std::shared_ptr<OrvixDictationControlsViewController>& controls() { return screen->controls(); }
    SpeechDictationViewController& form() { return *screen->form; }

    // The Dictation tile, Start, three sections spoken, then Report.
    void dictateAReport() {
        screen->viewer->toggleDictationOverlay();
        ASSERT_EQ(controls()->parentViewController(), screen->viewer->root);
        screen->tap(controls()->dictateButton());
        DictationScreen::settle();
        ASSERT_EQ(form().sessionState(), DictationSessionStateRecording);
        ASSERT_TRUE(DictationScreen::session()->shownSpeechBar());
        auto session = DictationScreen::session();
        for (const char* utterance : {"Cough for two weeks", "findings", "Lungs are clear", "impressions",
                                      "No acute finding"})
            ASSERT_TRUE(session->recognize(utterance)) << utterance;
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen->formIsPresented());
    }
    // Submit, and the alert that answers it.
    std::shared_ptr<ui::AlertController> submit() {
        screen->tap(form().toolBar(), form().submitButton());
        EXPECT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
        DictationScreen::settle();
        return DictationScreen::lastAlert();
    }

    std::unique_ptr<DictationScreen> screen;
};

TEST_F(DictationFormTest, ASavedReportEmptiesTheFormClosesItAndEndsTheSession) {
    LogCapture log;
    dictateAReport();
    // The form shows the study, with the controls over it and its report button off.
    EXPECT_EQ(form().patientLabel()->text(), "Doe^Jane");
    EXPECT_EQ(form().sexLabel()->text(), "F");
    EXPECT_EQ(form().studyLabel()->text(), "(CT) CT Chest");
    EXPECT_EQ(form().patientStaticLabel()->text(), "Patient:");
    EXPECT_EQ(form().clinicalLabel()->text(), "Clinical History");
    EXPECT_EQ(controls()->parentViewController(), screen->form);
    EXPECT_FALSE(controls()->reportButton()->isEnabled());
    EXPECT_FALSE(form().view()->isHidden());

    screen->tap(form().toolBar(), form().submitButton());
    EXPECT_EQ(form().submittingReportView()->message(), "Submitting report...");
    EXPECT_FALSE(form().submittingReportView()->view()->isHidden());
    EXPECT_EQ(form().sessionState(), DictationSessionStateRecording) << "the stop is reported later";
    ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
    DictationScreen::settle();
    auto alert = DictationScreen::lastAlert();
    EXPECT_FALSE(alert->alertTitle());
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_TRUE(form().submittingReportView()->view()->isHidden());
    EXPECT_EQ(form().sessionState(), DictationSessionStatePaused) << "Submit stopped the recording";

    const auto reports = received();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["query"], "DicomRepository=ARCHIVE");
    const Json body = Json::parse(reports[0]["body"].get<std::string>());
    EXPECT_EQ(body["ClinicalHistory"], "Cough for two weeks");
    EXPECT_EQ(body["Findings"], "Lungs are clear");
    EXPECT_EQ(body["Impressions"], "No acute finding");
    EXPECT_EQ(body["PatientName"], "Doe^Jane");
    EXPECT_EQ(body["ReportTitle"], "Report");

    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    alert->tapAction(0);
    DictationScreen::settle();
    for (const auto& text : {form().clinicalText(), form().findingsText(), form().impressionsText()})
        EXPECT_EQ(text->text(), "");
    EXPECT_FALSE(form().hasUnsavedReport());
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_EQ(form().sessionState(), DictationSessionStateClosed);
    EXPECT_FALSE(DictationScreen::session()->isOpen());
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root) << "back over the viewer";
    EXPECT_EQ(controls()->dictateLabel()->text(), "Start");
    EXPECT_TRUE(controls()->reportButton()->isEnabled());

    EXPECT_TRUE(log.contains("INFO Dictated Report Submission status code :: 200"));
    for (const char* secret : {"Doe", "Jane", "RS1001", "Cough", "Lungs", "acute", "licence-0000", "partner-1111",
                               "reader", "DicomRepository"})
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(DictationFormTest, AnyStatusBut200KeepsTheFormAndItsText) {
    dictateAReport();
    for (int status : {201, 204, 500}) {
        SCOPED_TRACE(status);
        scriptStatus(status);
        auto alert = submit();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Report was not properly saved to PACS."));
        alert->tapAction(0);
        DictationScreen::settle();
        ui::AlertController::clearPresentedAlerts();
        EXPECT_TRUE(screen->formIsPresented());
        EXPECT_EQ(form().findingsText()->text(), "Lungs are clear");
        EXPECT_TRUE(form().hasUnsavedReport());
        EXPECT_TRUE(form().hasActiveSession());
    }
    EXPECT_EQ(received().size(), 3u);
}

TEST_F(DictationFormTest, WithoutARepositoryNothingIsSentAndTheReportIsKept) {
    screen->viewer->study->setRepositoryName(std::nullopt);
    dictateAReport();
    auto alert = submit();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report was not properly saved to PACS."));
    EXPECT_TRUE(form().submittingReportView()->view()->isHidden());
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(form().hasUnsavedReport());
}

TEST_F(DictationFormTest, TrashClosesTheFormWithoutTheControlsAndResetsTheReport) {
    dictateAReport();
    form().cacheReportText();
    ASSERT_TRUE(form().hasUnsavedReport());
    screen->tap(form().toolBar(), form().trashButton());
    DictationScreen::settle();
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_FALSE(controls()->parentViewController()) << "the controls do not come back";
    EXPECT_FALSE(form().hasUnsavedReport());
    EXPECT_EQ(form().findingsText()->text(), "");
    EXPECT_EQ(form().sessionState(), DictationSessionStateClosed);
    EXPECT_TRUE(received().empty());
}

TEST_F(DictationFormTest, CloseBringsTheControlsBackAndKeepsWhatWasTyped) {
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    // Typed into the findings: the report holds it only once the form leaves the screen.
    screen->tap(form().findingsText());
    ASSERT_TRUE(form().findingsText()->isFirstResponder());
    ASSERT_TRUE(ui::TouchSimulator(screen->window).typeText("Typed by hand"));
    EXPECT_FALSE(form().hasUnsavedReport());
    screen->tap(form().navigationBar(), form().closeButton());
    DictationScreen::settle();
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_TRUE(form().hasUnsavedReport());
    EXPECT_EQ(form().report()->findings(), std::optional<std::string>("Typed by hand"));
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root);
    EXPECT_TRUE(controls()->reportButton()->isEnabled());
}

TEST_F(DictationFormTest, AMemoryWarningLeavesTheControlsWorking) {
    screen->viewer->toggleDictationOverlay();
    form().didReceiveMemoryWarning();
    ASSERT_TRUE(controls());
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root);
    screen->viewer->toggleDictationOverlay();
    EXPECT_FALSE(controls()->parentViewController());
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    form().didReceiveMemoryWarning();
    // The form's own dictation button hides and shows them.
    screen->tap(form().toolBar(), form().dictationButton());
    EXPECT_FALSE(controls()->parentViewController());
    screen->tap(form().toolBar(), form().dictationButton());
    EXPECT_EQ(controls()->parentViewController(), screen->form);
}

// ---- the form on its own, without a server

class RecordingForm : public BaseDictationViewController {
public:
    static std::shared_ptr<RecordingForm> create() {
        auto form = std::shared_ptr<RecordingForm>(new RecordingForm());
        form->initBaseDictationViewController();
        return form;
    }
    void startSession() override { calls.push_back("startSession"); }
    void endSession() override { calls.push_back("endSession"); }
    void startRecording() override { calls.push_back("startRecording"); }
    void stopRecording() override { calls.push_back("stopRecording"); }
    std::vector<std::string> calls;

private:
    RecordingForm() = default;
};

TEST(BaseDictationWorkflow, TheButtonsCallTheHooksByState) {
    ScopedUiState ui;
    struct Case {
        std::uint64_t state;
        bool active;
        std::vector<std::string> dictate, pause;
    };
    const Case cases[] = {
        {0, false, {"startSession", "startRecording"}, {"stopRecording"}},
        {1, false, {"startSession", "startRecording"}, {"stopRecording"}},
        {2, true, {"stopRecording", "endSession"}, {"stopRecording"}},
        {4, true, {"stopRecording", "endSession"}, {"stopRecording"}},
        {8, true, {"stopRecording", "endSession"}, {"startRecording"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto form = RecordingForm::create();
        form->setSessionState(c.state);
        EXPECT_EQ(form->hasActiveSession(), c.active);
        form->startOrEndDictationSession();
        EXPECT_EQ(form->calls, c.dictate);
        form->calls.clear();
        form->pauseOrResumeDictationSession();
        EXPECT_EQ(form->calls, c.pause);
    }
}

TEST(BaseDictationLayout, TheBottomSpaceKeepsTheImpressionsClearOfTheControls) {
    ScopedUiState ui;
    struct Case {
        ui::UserInterfaceIdiom idiom;
        ui::Size size;
        double space;
    };
    const Case cases[] = {
        {ui::UserInterfaceIdiom::Phone, {375, 667}, 175},
        {ui::UserInterfaceIdiom::Phone, {667, 375}, 175},
        {ui::UserInterfaceIdiom::Pad, {1024, 768}, 350},
        {ui::UserInterfaceIdiom::Pad, {768, 1024}, 0},
    };
    auto form = RecordingForm::create();
    for (const Case& c : cases) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        form->updateConstraintsForImpressionsFieldVisibilityForSize(c.size);
        EXPECT_EQ(form->scrollViewBottomSpace(), c.space) << c.size.width << "x" << c.size.height;
    }
}

TEST(SpeechDictationScreen, TheEditedSectionIsKeptInViewAndTheFormScrollsOnlyVertically) {
    DictationScreen screen({0, 0, 375, 667});
    auto& form = *screen.form;
    screen.viewer->root->presentViewController(screen.form, false);
    DictationScreen::settle();
    screen.window->layoutIfNeeded();
    auto scroll = form.scrollView();
    const ui::Rect before = scroll->frame();
    screen.tap(form.findingsText());
    ASSERT_TRUE(form.findingsText()->isFirstResponder());
    EXPECT_EQ(form.getFirstRespondersLabelFrame(), form.findingsLabel()->frame());
    EXPECT_EQ(form.lastScrollViewFrame(), before);
    EXPECT_GT(scroll->contentOffset().y, 0) << "scrolled towards the findings";
    // Leaving the section gives the frame back; no section edited is the empty rectangle.
    scroll->setFrame({0, 44, 375, 100});
    form.hideKeyboard();
    EXPECT_EQ(scroll->frame(), before);
    EXPECT_EQ(form.getFirstRespondersLabelFrame(), ui::Rect{});

    scroll->setContentOffset({30, 12});
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 12}));

    // Off screen the form no longer follows the keyboard.
    form.dismissViewControllerAnimated(false);
    DictationScreen::settle();
    scroll->setFrame({0, 44, 375, 100});
    ui::postKeyboardDidHide();
    EXPECT_EQ(scroll->frame(), (ui::Rect{0, 44, 375, 100}));
}

}  // namespace
}  // namespace orvixtest
