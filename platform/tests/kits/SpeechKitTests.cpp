// The speech kit's session and voice-UI controller on their own, with utterances handed in: the session's reports
// come later on the main loop and only for what happened, refusals are errors, and a voice-UI controller writes
// utterances into the focused text view and moves the focus by concept name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RunLoop.h"
#include "kits/SpeechTestSupport.h"
#include "kits/SpeechSession.h"
#include "kits/VuiController.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace {

using RecordingDelegate = testsupport::RecordingSpeechDelegate;
constexpr auto settle = testsupport::settleSpeechReports;

class SpeechKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        session->reset();
        session->setDelegate(delegate);
    }
    void TearDown() override { session->reset(); }

    std::shared_ptr<kits::SpeechSession> session = kits::SpeechSession::sharedSession();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(SpeechKitTest, ReportsComeLaterAndOnlyForWhatHappened) {
    base::Error error;
    EXPECT_FALSE(session->startRecording(&error));
    EXPECT_EQ(error.code, kits::SpeechKitErrorSessionNotOpen);
    session->open("APP", "someone", "L", "P");
    EXPECT_TRUE(session->startRecording(&error));
    EXPECT_TRUE(session->startRecording(&error)) << "a start while recording changes nothing";
    EXPECT_TRUE(delegate->reports.empty()) << "reports come in a later pass";
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started"}));
    session->stopRecording();
    session->stopRecording();
    session->close();
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));

    session->open("APP", std::nullopt, std::nullopt, std::nullopt);
    session->refuseNextStart({"test", 9, "No microphone", {}});
    EXPECT_FALSE(session->startRecording(&error));
    EXPECT_EQ(error.localizedDescription, "No microphone");
    EXPECT_TRUE(session->startRecording(&error)) << "the refusal was for one start";
    session->stopRecordingOnItsOwn();
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped", "started", "stopped"}));
    EXPECT_EQ(session->description().find("someone"), std::string::npos);
}

TEST_F(SpeechKitTest, UtterancesGoToTheFocusedViewAndConceptNamesMoveTheFocus) {
    auto root = ui::View::create({0, 0, 300, 400});
    auto first = ui::TextView::create({0, 0, 300, 100});
    auto second = ui::TextView::create({0, 120, 300, 100});
    auto plain = ui::TextView::create({0, 240, 300, 100});  // not voice-enabled
    for (const auto& view : {first, second, plain}) root->addSubview(view);
    for (const auto& [view, name] : {std::pair{first, "history"}, std::pair{second, "findings"}}) {
        kits::setVoiceEnabled(*view, true);
        kits::setConceptName(*view, name);
    }
    auto controller = kits::VuiController::create(root);
    controller->synchronizeWithView();
    ASSERT_EQ(controller->boundViews().size(), 2u);
    session->open("APP", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(session->startRecording());
    for (const char* utterance : {"Cough", "since Monday", "FINDINGS", "Clear", "history", "and fever", "plain"})
        EXPECT_TRUE(session->recognize(utterance)) << utterance;
    EXPECT_EQ(first->text(), "Cough since Monday and fever plain") << "a name no view has is text";
    EXPECT_EQ(second->text(), "Clear");
    EXPECT_EQ(plain->text(), "");
    EXPECT_FALSE(session->recognize("   ")) << "nothing said";
}

TEST_F(SpeechKitTest, AViewThatWentAwayLeavesNoVoiceSettingsBehind) {
    const ui::View* address = nullptr;
    {
        auto view = ui::TextView::create();
        kits::setVoiceEnabled(*view, true);
        kits::setConceptName(*view, "findings");
        address = view.get();
    }
    // A new view may take the same address; it starts without voice input either way.
    for (int i = 0; i < 8; ++i) {
        auto view = ui::TextView::create();
        EXPECT_FALSE(kits::isVoiceEnabled(*view)) << (view.get() == address ? "same address" : "other address");
        EXPECT_FALSE(kits::conceptName(*view));
    }
}

}  // namespace
