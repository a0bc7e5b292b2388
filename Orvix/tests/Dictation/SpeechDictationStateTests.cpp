// The speech dictation screen on the stand-in kit: the session's states and the controls' looks as the user
// starts, pauses, resumes and ends dictation (and as the kit stops on its own), the kit's refusal, what the
// session is opened with, and utterances landing in the sections by concept name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DictationTestSupport.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/UserDefaults.h"
#include "platform/kits/SpeechView.h"
#include "platform/kits/VuiController.h"
#include "support/LogCapture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"

using namespace orvix;

namespace orvixtest {
namespace {

class SpeechDictationStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<DictationScreen>();
    }
    void TearDown() override { screen.reset(); }

    std::uint64_t state() const { return screen->form->sessionState(); }
    std::string look() const {
        screen->controls()->loadViewIfNeeded();
        return screen->controls()->dictationInfoLabel()->text();
    }
    std::string dictate() const {
        screen->controls()->loadViewIfNeeded();
        return screen->controls()->dictateLabel()->text();
    }

    std::unique_ptr<DictationScreen> screen;
};

TEST_F(SpeechDictationStateTest, EventsMoveTheStateAndTheLook) {
    auto& form = *screen->form;
    auto session = DictationScreen::session();
    struct Step {
        const char* event;
        std::function<void()> act;
        std::uint64_t stateAtOnce, stateAfterReports;
        const char* look;
        const char* dictateCaption;
        int starts, stops;  // the kit's requests so far
    };
    const std::vector<Step> steps = {
        {"Start", [&] { form.startOrEndDictationSession(); }, 2, 4, "Dictation Started", "End", 1, 0},
        {"a start while recording", [&] { form.startRecording(); }, 4, 4, "Dictation Started", "End", 1, 0},
        {"Pause", [&] { form.pauseOrResumeDictationSession(); }, 4, 8, "Dictation Paused", "End", 1, 1},
        {"a stop while not recording", [&] { form.stopRecording(); }, 8, 8, "Dictation Paused", "End", 1, 1},
        {"Resume", [&] { form.pauseOrResumeDictationSession(); }, 8, 4, "Dictation Started", "End", 2, 1},
        {"the kit stops on its own", [&] { session->stopRecordingOnItsOwn(); }, 4, 8, "Dictation Paused", "End", 2, 1},
        {"Resume again", [&] { form.pauseOrResumeDictationSession(); }, 8, 4, "Dictation Started", "End", 3, 1},
        // End stops recording; the kit's late report of the stop leaves the state closed and the look reset.
        {"End", [&] { form.startOrEndDictationSession(); }, 1, 1, "Dictation", "Start", 3, 2},
        {"Pause while closed", [&] { form.pauseOrResumeDictationSession(); }, 1, 1, "Dictation", "Start", 3, 2},
        {"Start after End", [&] { form.startOrEndDictationSession(); }, 2, 4, "Dictation Started", "End", 4, 2},
    };
    EXPECT_EQ(state(), 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        step.act();
        EXPECT_EQ(state(), step.stateAtOnce);
        DictationScreen::settle();
        EXPECT_EQ(state(), step.stateAfterReports);
        EXPECT_EQ(look(), step.look);
        EXPECT_EQ(dictate(), step.dictateCaption);
        EXPECT_EQ(session->startRecordingRequests(), step.starts);
        EXPECT_EQ(session->stopRecordingRequests(), step.stops);
        EXPECT_EQ(form.hasActiveSession(), step.stateAfterReports != 1);
    }
}

TEST_F(SpeechDictationStateTest, ARefusedStartKeepsTheOpenStateAndLogsOneLine) {
    LogCapture log;
    DictationScreen::session()->refuseNextStart({"kits.SpeechSession", 7, "Microphone busy", {}});
    screen->form->startOrEndDictationSession();
    DictationScreen::settle();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(dictate(), "Start");
    EXPECT_FALSE(DictationScreen::session()->isRecording());
    const auto errors = log.linesStartingWith("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ERROR Error starting report dictation recording!! Error (Microphone busy)");
    // The session is open: Start again (the dictate button, now an End) ends it.
    screen->form->startOrEndDictationSession();
    EXPECT_EQ(state(), 1u);
}

TEST_F(SpeechDictationStateTest, TheSessionIsOpenedForTheApplicationAndTheAccountWithTheLicence) {
    LogCapture log;
    screen->form->startOrEndDictationSession();
    DictationScreen::settle();
    auto session = DictationScreen::session();
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->applicationName(), "ORVIX");
    EXPECT_EQ(session->user(), std::optional<std::string>("reader"));
    EXPECT_EQ(session->licenseGUID(), std::optional<std::string>("licence-0000"));
    EXPECT_EQ(session->partnerGUID(), std::optional<std::string>("partner-1111"));
    EXPECT_EQ(screen->form->toolbarUserName()->title(), "reader");
    for (const char* secret : {"licence-0000", "partner-1111", "reader"})
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(SpeechDictationStateTest, UtterancesFillTheFocusedSectionAndConceptNamesMoveTheFocus) {
    auto& form = *screen->form;
    auto session = DictationScreen::session();
    EXPECT_FALSE(session->recognize("before any session")) << "nothing is recording";
    form.startOrEndDictationSession();
    DictationScreen::settle();
    const auto controller = form.currentVuiController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->boundViews().size(), 3u);
    EXPECT_EQ(kits::conceptName(*form.clinicalText()), std::optional<std::string>("clinical history"));
    EXPECT_EQ(kits::conceptName(*form.impressionsText()), std::optional<std::string>("impressions"));
    EXPECT_EQ(kits::conceptName(*form.findingsText()), std::optional<std::string>("findings"));

    EXPECT_TRUE(session->recognize("Cough for two weeks"));
    EXPECT_TRUE(session->recognize("Findings"));
    EXPECT_TRUE(session->recognize("Lungs are clear"));
    EXPECT_TRUE(session->recognize("no effusion"));
    EXPECT_TRUE(session->recognize("  impressions "));
    EXPECT_TRUE(session->recognize("Normal chest"));
    EXPECT_EQ(form.clinicalText()->text(), "Cough for two weeks");
    EXPECT_EQ(form.findingsText()->text(), "Lungs are clear no effusion");
    EXPECT_EQ(form.impressionsText()->text(), "Normal chest");
    EXPECT_FALSE(form.report()->findings()) << "the report is copied from the views only on submit or leaving";
    EXPECT_TRUE(form.hasUnsavedReport()) << "yet the dictated text counts as unsaved";

    // Paused, nothing is taken; End drops the voice-UI controller.
    form.pauseOrResumeDictationSession();
    DictationScreen::settle();
    EXPECT_FALSE(session->recognize("ignored"));
    form.startOrEndDictationSession();
    EXPECT_FALSE(form.currentVuiController());
}

TEST_F(SpeechDictationStateTest, TheSpeechBarShowsWhileRecordingAndTakesTypedLines) {
    auto& form = *screen->form;
    auto session = DictationScreen::session();
    EXPECT_FALSE(session->shownSpeechBar());
    form.startOrEndDictationSession();
    DictationScreen::settle();
    auto bar = session->shownSpeechBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->window(), screen->window);
    EXPECT_EQ(bar->frame().origin.y, 768 - kits::SpeechView::kHeight);
    EXPECT_TRUE(bar->field()->isFirstResponder());
    ui::TouchSimulator keyboard(screen->window);
    ASSERT_TRUE(keyboard.typeText("impressions\nNo acute finding\n"));
    EXPECT_EQ(form.impressionsText()->text(), "No acute finding");
    EXPECT_EQ(bar->field()->text(), "");
    form.pauseOrResumeDictationSession();
    DictationScreen::settle();
    EXPECT_FALSE(session->shownSpeechBar());
    EXPECT_FALSE(bar->window());
}

TEST(SpeechDictationFactory, OnlyTheExactTypeMakesTheScreenWithTheValuesItHas) {
    ScopedAppBundle bundle;
    struct Case {
        const char* name;
        std::optional<base::Dictionary> entry;
        bool made, licence, partner;
    };
    const Case cases[] = {
        {"the exact type with both values",
         base::Dictionary{{"Type", "nusa"}, {"LicenseGUID", "L"}, {"PartnerGUID", "P"}}, true, true, true},
        {"another case", base::Dictionary{{"Type", "NUSA"}, {"LicenseGUID", "L"}, {"PartnerGUID", "P"}}, false,
         false, false},
        {"another type", base::Dictionary{{"Type", "other"}}, false, false, false},
        {"a type that is no text", base::Dictionary{{"Type", 1}}, false, false, false},
        {"no entry", std::nullopt, false, false, false},
        {"no licence", base::Dictionary{{"Type", "nusa"}, {"PartnerGUID", "P"}}, true, false, true},
        {"a partner that is no text", base::Dictionary{{"Type", "nusa"}, {"LicenseGUID", "L"}, {"PartnerGUID", 5}},
         true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = SpeechDictationViewController::createForDictationInformation(c.entry);
        ASSERT_EQ(screen != nullptr, c.made);
        if (!screen) continue;
        EXPECT_EQ(screen->hasDictationLicenseGUID(), c.licence);
        EXPECT_EQ(screen->hasDictationPartnerGUID(), c.partner);
        EXPECT_EQ(screen->sessionState(), 0u);
    }
}

// Dictated over the viewer before the form was ever shown, the sections' text is drawn in their boxes in the
// brand's style as soon as Report brings the form up: nobody has to type in a box first.
TEST_F(SpeechDictationStateTest, DictatedTextIsDrawnInTheFormsBoxesWhenTheFormComesUp) {
    // A phone's window: the form loads at its size, and is not laid out again when it comes up.
    screen.reset();
    screen = std::make_unique<DictationScreen>(ui::Rect{0, 0, 375, 667});
    TovAppearance::applyBrandStyle();
    auto& form = *screen->form;
    screen->viewer->toggleDictationOverlay();
    screen->tap(screen->controls()->dictateButton());
    DictationScreen::settle();
    ASSERT_EQ(form.sessionState(), DictationSessionStateRecording);
    // Typed into the kit's speech bar, as the stand-in kit takes spoken lines.
    auto bar = DictationScreen::session()->shownSpeechBar();
    ASSERT_TRUE(bar);
    ui::TouchSimulator keyboard(screen->window);
    for (const char* utterance : {"Cough for two weeks", "findings", "Lungs are clear"}) {
        screen->tap(bar->field());
        ASSERT_TRUE(keyboard.typeText(std::string(utterance) + "\n")) << utterance;
        // The program's passes run between one spoken line and the next: the form is laid out off screen.
        DictationScreen::settle();
    }
    ASSERT_EQ(form.findingsText()->text(), "Lungs are clear");
    screen->tap(screen->controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());

    auto drawn = screen->window->snapshotImage(1);
    ASSERT_TRUE(drawn);
    const std::pair<std::shared_ptr<ui::TextView>, const char*> boxes[] = {{form.clinicalText(), "clinical history"},
                                                                          {form.findingsText(), "findings"}};
    for (const auto& [box, name] : boxes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(box && box->window());
        const ui::Rect frame = box->convertRectToView(box->bounds(), screen->window.get());
        ASSERT_GT(frame.width(), 20);
        ASSERT_GT(frame.height(), 20);
        // The text's colour against the box's own background: glyphs are where pixels differ from it.
        const std::uint32_t background =
            drawn->pixelAt(static_cast<int>(frame.maxX()) - 3, static_cast<int>(frame.maxY()) - 3);
        int ink = 0;
        for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); ++y)
            for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); ++x)
                if (drawn->pixelAt(x, y) != background) ++ink;
        EXPECT_GT(ink, 60) << "the dictated text is drawn in " << ui::toString(frame);
    }
}

}  // namespace
}  // namespace orvixtest
