// The speech kit's session and voice-UI controller on their own, with utterances handed in: the session's reports
// come later on the main loop and only for what happened, refusals are errors, and a voice-UI controller writes
// utterances into the focused text view and moves the focus by concept name; what the recogniser heard is written
// as a report is written, and a section's name at an utterance's or a sentence's start moves the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "kits/SpeechTestSupport.h"
#include "platform/kits/SpeechSession.h"
#include "platform/kits/SpeechUnfitWords.h"
#include "platform/kits/SpeechWrittenForm.h"
#include "platform/kits/VuiController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace {

using RecordingDelegate = testsupport::RecordingSpeechDelegate;
// Reports are delivered in a later pass of the main loop, so a test calls this after acting and
// before it reads the delegate's list; read sooner, the list would still lack them.
constexpr auto settle = testsupport::settleSpeechReports;

// The session is one shared object that outlives each test, so it is reset on both sides of a
// test: what was opened, recorded or refused in one must not reach the next. The delegate is new
// for each test, so its list of reports starts empty.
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
    // Nothing has opened the session yet, so the start fails and fills the error with its code
    // instead of queuing a report.
    EXPECT_FALSE(session->startRecording(&error));
    EXPECT_EQ(error.code, kits::SpeechKitErrorSessionNotOpen);
    session->open("APP", "someone", "L", "P");
    EXPECT_TRUE(session->startRecording(&error));
    EXPECT_TRUE(session->startRecording(&error)) << "a start while recording changes nothing";
    EXPECT_TRUE(delegate->reports.empty()) << "reports come in a later pass";
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started"}));
    // Only the first of these three calls ends a recording. The second stop and the close find
    // nothing running, so the list gains a single "stopped".
    session->stopRecording();
    session->stopRecording();
    session->close();
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));

    session->open("APP", std::nullopt, std::nullopt, std::nullopt);
    // The refusal is set up ahead and used up by the next start. That start hands back this error
    // and reports nothing, which is why the list below gains one "started" for two attempts.
    session->refuseNextStart({"test", 9, "No microphone", {}});
    EXPECT_FALSE(session->startRecording(&error));
    EXPECT_EQ(error.localizedDescription, "No microphone");
    EXPECT_TRUE(session->startRecording(&error)) << "the refusal was for one start";
    // A recording that ends without being asked to is reported like one that was stopped. The list
    // is never cleared in this test, so the earlier pair still stands in front of the new one.
    session->stopRecordingOnItsOwn();
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped", "started", "stopped"}));
    // The second open gave no user, so the name from the first open must not linger in what the
    // session says of itself.
    EXPECT_EQ(session->description().find("someone"), std::string::npos);
}

TEST_F(SpeechKitTest, UtterancesGoToTheFocusedViewAndConceptNamesMoveTheFocus) {
    auto root = ui::View::create({0, 0, 300, 400});
    auto first = ui::TextView::create({0, 0, 300, 100});
    auto second = ui::TextView::create({0, 120, 300, 100});
    auto plain = ui::TextView::create({0, 240, 300, 100});  // not voice-enabled
    for (const auto& view : {first, second, plain}) root->addSubview(view);
    // The third view is left out on purpose: it is in the tree but gets neither voice input nor a
    // name, so the controller must bind two views, not three.
    for (const auto& [view, name] : {std::pair{first, "history"}, std::pair{second, "findings"}}) {
        kits::setVoiceEnabled(*view, true);
        kits::setConceptName(*view, name);
    }
    auto controller = kits::VuiController::create(root);
    // The views are in the tree, enabled and named before this call, because the bound views are
    // counted right after it.
    controller->synchronizeWithView();
    ASSERT_EQ(controller->boundViews().size(), 2u);
    session->open("APP", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(session->startRecording());
    // The first two utterances land in the first view although no name was spoken, so the focus
    // starts there. "FINDINGS" matches "findings" whatever its case and writes nothing; "history"
    // moves back, and "and fever" is joined to the earlier text with a space.
    for (const char* utterance : {"Cough", "since Monday", "FINDINGS", "Clear", "history", "and fever", "plain"})
        EXPECT_TRUE(session->recognize(utterance)) << utterance;
    EXPECT_EQ(first->text(), "Cough since Monday and fever plain") << "a name no view has is text";
    EXPECT_EQ(second->text(), "Clear");
    EXPECT_EQ(plain->text(), "");
    EXPECT_FALSE(session->recognize("   ")) << "nothing said";
}

TEST(SpeechWrittenFormTest, HeardWordsAreWrittenAsAReportIsWritten) {
    // The flag decides only how the first letter is written. Later sentences get their capital
    // from the marks within the utterance: "chest x ray period x rays of the hand" starts small
    // but goes on with "X-rays". A new paragraph also starts a sentence ("Two"), while a new line
    // does not ("second line").
    const struct {
        const char* heard;
        bool startsSentence;
        const char* written;
    } cases[] = {
        {"the lungs are clear period no effusion", true, "The lungs are clear. No effusion"},
        {"the lungs are clear", false, "the lungs are clear"},
        {"heart normal comma lungs clear full stop", true, "Heart normal, lungs clear."},
        {"is it new question mark yes semicolon stable", true, "Is it new? Yes; stable"},
        {"first line new line second line", true, "First line\nsecond line"},
        {"one new paragraph two", true, "One\n\nTwo"},
        {"new paragraph", false, "\n\n"},
        {"period", false, "."},
        {"  the   colon  is normal ", true, "The colon is normal"},  // the colon is anatomy, not a mark
        {"a nodule of three point five centimeters", true, "A nodule of 3.5 cm"},
        {"measuring four by two by eleven millimeters", false, "measuring 4 x 2 x 11 mm"},
        {"twenty five hounsfield units", false, "25 HU"},
        {"one hundred and twenty milliliters of fluid", false, "120 mL of fluid"},
        {"fifty percent stenosis", true, "50% stenosis"},
        {"zero point seven centimeter", false, "0.7 cm"},
        {"follow up in three months", true, "Follow up in three months"},  // a number without a unit is words
        {"one of two nodules", false, "one of two nodules"},
        {"chest x ray period x rays of the hand", false, "chest x-ray. X-rays of the hand"},
        {"x-ray of the chest", true, "X-ray of the chest"},
        {"c t of the abdomen and m r i of the brain", true, "CT of the abdomen and MRI of the brain"},
        {"the liver is fuck normal in size", true, "The liver is normal in size"},
        {"Shit", true, ""},
        {"shit period the spleen is fucking enlarged", false, ". The spleen is enlarged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kits::speech::writtenForm(c.heard, c.startsSentence), c.written) << c.heard;
}

TEST(SpeechWrittenFormTest, ASentenceStartsInAnEmptySectionAfterItsMarksOrAnEmptyLine) {
    // Spaces after the text do not count. One line break continues the sentence, as in "first
    // line\n" below, while two make the empty line that ends it.
    for (const char* text : {"", "  \n ", "Clear.", "Clear. ", "Stable?", "Cough\n\n", "Cough\n\n  "})
        EXPECT_TRUE(kits::speech::endsSentence(text)) << text;
    for (const char* text : {"clear", "clear,", "first line\n", "the lungs are clear "})
        EXPECT_FALSE(kits::speech::endsSentence(text)) << text;
}

TEST(SpeechWrittenFormTest, NoWordOfTheUnfitListIsEverWritten) {
    // The words come from the list itself, so one added later is tested without a change here.
    // Taking a word out must also close the gap it leaves, with one space between its neighbours.
    for (const auto word : kits::speech::kUnfitWords) {
        const std::string spoken = "the liver " + std::string(word) + " is normal";
        EXPECT_EQ(kits::speech::writtenForm(spoken, true), "The liver is normal") << word;
        // A pronunciation dictionary marks a further pronunciation of a word with a number in
        // brackets, so the check has to see through that ending.
        EXPECT_TRUE(kits::speech::isUnfitWord(std::string(word) + "(2)")) << "a dictionary's alternate of " << word;
    }
    for (const char* word : {"FUCK", "Shit"}) EXPECT_TRUE(kits::speech::isUnfitWord(word)) << word;
    // These are ordinary words that hold a coarse one among their letters or resemble it. The
    // check must judge whole words, since a search inside them would lose "assessment" from a
    // report.
    for (const char* word : {"colon", "assessment", "retardation", "scrap", "cockpit", "dickens", "peacock"})
        EXPECT_FALSE(kits::speech::isUnfitWord(word)) << word;
}

// A report form's three sections, bound to a voice-UI controller, that hear recognised utterances.
class SpeechSectionsTest : public SpeechKitTest {
protected:
    // This hides the base fixture's set-up, so it has to call it first; otherwise the session
    // would keep the state and delegate of an earlier test. The tear-down is inherited.
    void SetUp() override {
        SpeechKitTest::SetUp();
        root = ui::View::create({0, 0, 300, 400});
        // The pairs hold the addresses of the members, which are still null here, so that the loop
        // can create each view and store it in its member.
        for (const auto& [view, name] : {std::pair{&clinical, "clinical history"}, std::pair{&findings, "findings"},
                                         std::pair{&impressions, "impressions"}}) {
            *view = ui::TextView::create({0, 0, 300, 100});
            kits::setVoiceEnabled(**view, true);
            kits::setConceptName(**view, name);
            root->addSubview(*view);
        }
        controller = kits::VuiController::create(root);
        controller->synchronizeWithView();
    }
    // The order is that of the expected texts in the tables below: clinical history, findings,
    // impressions.
    std::vector<std::string> texts() const { return {clinical->text(), findings->text(), impressions->text()}; }

    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::TextView> clinical, findings, impressions;
    std::shared_ptr<kits::VuiController> controller;
};

TEST_F(SpeechSectionsTest, ASectionsNameAtAnUtterancesOrASentencesStartMovesTheFocusAndTheRestLandsThere) {
    using Texts = std::vector<std::string>;
    // In the fourth case "Cough" and its paragraph break stay in the first section. The break
    // starts a sentence, so "findings" moves the focus, and after "Clear?" the closing
    // "impressions" moves it again with nothing to write. In "clinical history fever findings" the
    // last word stands inside a sentence and remains text, so the next utterance follows it in
    // small letters.
    const struct {
        std::vector<const char*> heard;
        Texts texts;  // clinical history, findings, impressions
        // Line breaks show as a space here ("Cough Clear?"), and a name said alone shows as itself
        // although no section receives it.
        const char* last;  // what the bar shows of the last utterance
    } cases[] = {
        {{"impressions mild cardiomegaly"}, {"", "", "Mild cardiomegaly"}, "Mild cardiomegaly"},
        {{"findings the lungs are clear period"}, {"", "The lungs are clear.", ""}, "The lungs are clear."},
        {{"the heart is normal period impressions no acute disease"},
         {"The heart is normal.", "", "No acute disease"},
         "The heart is normal. No acute disease"},
        {{"cough new paragraph findings clear question mark impressions"}, {"Cough\n\n", "Clear?", ""}, "Cough Clear?"},
        {{"findings", "the lungs are clear", "impressions"}, {"", "The lungs are clear", ""}, "impressions"},
        {{"clinical history fever findings", "no effusion"}, {"Fever findings no effusion", "", ""},
         "no effusion"},
        // What goes on with the name as a sentence's subject, and a name inside a sentence, are text.
        {{"findings are consistent with mild pulmonary edema"},
         {"Findings are consistent with mild pulmonary edema", "", ""},
         "Findings are consistent with mild pulmonary edema"},
        {{"no change in the findings since the prior study"}, {"No change in the findings since the prior study", "", ""},
         "No change in the findings since the prior study"},
        {{"the lungs are clear", "period", "impressions of the heart are normal"},
         {"The lungs are clear. Impressions of the heart are normal", "", ""},
         "Impressions of the heart are normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard.front());
        for (const auto& view : {clinical, findings, impressions}) view->setText("");
        controller->synchronizeWithView();
        // The case before may have left the focus in another section, so each one starts by naming
        // the first. The utterances go straight to the controller, and the session is not opened
        // in this test.
        controller->handleRecognizedUtterance("clinical history");
        for (const char* heard : c.heard) EXPECT_TRUE(controller->handleRecognizedUtterance(heard)) << heard;
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(controller->lastWritten(), c.last);
    }
    // The last case left the focus in the clinical history and this section empty. "Stable"
    // therefore shows both the move and the capital that an empty section calls for.
    EXPECT_TRUE(controller->handleRecognizedUtterance("impressions"));
    EXPECT_TRUE(controller->handleRecognizedUtterance("stable"));
    EXPECT_EQ(impressions->text(), "Stable") << "a concept name alone moves the focus";
}

// A line typed into the bar is dictated as a heard one is: the same section commands and the same written form,
// so a reader without a microphone gets what the README promises; a service's own text (recognize) stays as it is.
TEST_F(SpeechSectionsTest, ATypedLineTakesTheSectionCommandsAndTheWrittenFormOfSpeech) {
    session->open("APP", std::nullopt, std::nullopt, std::nullopt);
    // The session is open but not started, and opening alone is not enough: the line is turned
    // down and the caller is told so.
    EXPECT_FALSE(session->dictateTypedLine("findings clear")) << "nothing is dictated while not recording";
    ASSERT_TRUE(session->startRecording());
    using Texts = std::vector<std::string>;
    // Figures typed as digits pass unchanged ("3.5 cm"), while "period" typed as a word still
    // becomes a mark, after which a section's name can move the focus, as in the second case.
    const struct {
        std::vector<const char*> typed;
        Texts texts;  // clinical history, findings, impressions
    } cases[] = {
        {{"findings there is a 3.5 cm nodule in the right upper lobe period no pleural effusion"},
         {"", "There is a 3.5 cm nodule in the right upper lobe. No pleural effusion", ""}},
        {{"cough and fever period impressions stable"}, {"Cough and fever.", "", "Stable"}},
        {{"impressions", "no acute disease"}, {"", "", "No acute disease"}},
        {{"findings are consistent with edema"}, {"Findings are consistent with edema", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.front());
        for (const auto& view : {clinical, findings, impressions}) view->setText("");
        controller->handleRecognizedUtterance("clinical history");
        for (const char* line : c.typed) EXPECT_TRUE(session->dictateTypedLine(line)) << line;
        EXPECT_EQ(texts(), c.texts);
    }
    for (const auto& view : {clinical, findings, impressions}) view->setText("");
    controller->handleRecognizedUtterance("clinical history");
    // Had this line been dictated, it would begin with a capital and end with a mark. Handed in as
    // a service's text it keeps its small letter and the word "period".
    EXPECT_TRUE(session->recognize("pt w/ cough period"));
    EXPECT_EQ(clinical->text(), "pt w/ cough period") << "a service's own text is written as it comes";
}

// Voice settings are given to a view from outside, through the kit's functions. If they outlasted
// the view, a later one at the same address would seem to be enabled and named.
TEST_F(SpeechKitTest, AViewThatWentAwayLeavesNoVoiceSettingsBehind) {
    const ui::View* address = nullptr;
    {
        auto view = ui::TextView::create();
        kits::setVoiceEnabled(*view, true);
        kits::setConceptName(*view, "findings");
        // The address is kept only to be compared in the failure message; it is never followed
        // once the view is gone.
        address = view.get();
    }
    // A new view may take the same address; it starts without voice input either way.
    for (int i = 0; i < 8; ++i) {
        // Each round lets go of its view before the next creates one, which gives the allocator
        // several chances to hand out the old address again. The test does not depend on that
        // happening.
        auto view = ui::TextView::create();
        EXPECT_FALSE(kits::isVoiceEnabled(*view)) << (view.get() == address ? "same address" : "other address");
        EXPECT_FALSE(kits::conceptName(*view));
    }
}

}  // namespace
