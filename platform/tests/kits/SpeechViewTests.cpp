// The speech bar in a phone's window (375 points wide): its hint and the kit's longer messages read whole; and the
// words heard at a phone's, a tablet's and a desktop's width.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kits/SpeechView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/graphics/TextLayout.h"

namespace {

constexpr double kPhoneWidth = 375;
// The text field's own inset of its text, on each side.
constexpr double kFieldInset = 7;

std::shared_ptr<kits::SpeechView> phoneBar() {
    auto bar = kits::SpeechView::create({0, 0, kPhoneWidth, kits::SpeechView::kHeight});
    bar->layoutIfNeeded();
    return bar;
}

TEST(SpeechViewTest, TheHintReadsWholeInAPhonesBar) {
    auto bar = phoneBar();
    const auto& field = bar->field();
    ASSERT_FALSE(field->placeholder().empty());
    EXPECT_LE(field->frame().maxX(), kPhoneWidth);
    ui::TextLayout hint(field->placeholder(), field->font());
    EXPECT_LE(hint.size().width, field->bounds().width() - 2 * kFieldInset)
        << "\"" << field->placeholder() << "\" is cut at " << field->bounds().width() << " points";
}

TEST(SpeechViewTest, TheKitsMessagesReadWholeAndHeardWordsKeepTheLatest) {
    const struct {
        const char* status;
        bool whole;
    } cases[] = {
        {"Listening...", true},
        {"No microphone is heard: type, then Return", true},
        {"the heart is normal in size the lungs are clear there is no pleural effusion and no pneumothorax", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto bar = phoneBar();
        bar->setStatus(c.status);
        bar->layoutIfNeeded();
        const auto& status = bar->statusLabel();
        EXPECT_LE(status->frame().maxX(), bar->field()->frame().minX());
        if (c.whole) {
            EXPECT_FALSE(status->isTruncated()) << "cut at " << status->bounds().width() << " points";
            ui::TextLayout shown(c.status, status->font());
            shown.setWidth(status->bounds().width());
            shown.setMaximumNumberOfLines(status->numberOfLines());
            EXPECT_LE(shown.size().height, status->bounds().height()) << "taller than the bar";
        } else {
            // One line that drops the first words, not the latest.
            EXPECT_EQ(status->numberOfLines(), 1);
            EXPECT_EQ(status->lineBreakMode(), ui::LineBreakMode::TruncateHead);
        }
    }
}

// The phrase written last reads whole at a phone's, a tablet's and a desktop's width: in up to two lines, beside
// the listening state where they hold it, else beside the state's mark. A longer utterance keeps its latest words.
TEST(SpeechViewTest, ThePhraseHeardReadsWholeAtEveryWidth) {
    const std::string longest =
        "The heart is normal in size. The lungs are clear. There is no pleural effusion and no pneumothorax. "
        "Mild degenerative changes of the thoracic spine. The liver, the spleen and the kidneys are unremarkable. "
        "No free fluid. The visualized bowel loops are not dilated. Recommend follow up in three months";
    const struct {
        double width;
        const char* heard;
        bool stateInWords;  // the state shows as its words, not its mark
    } cases[] = {
        {kPhoneWidth, "No acute disease", true},
        {kPhoneWidth, "There is a small pleural effusion on the left.", false},
        {kPhoneWidth, "Mild degenerative changes of the lumbar spine.", false},
        {768, "There is a small pleural effusion on the left.", true},
        {768, "The heart is normal in size. The lungs are clear.", true},
        {1280, "There is a small pleural effusion on the left.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + " points: " + c.heard);
        auto bar = kits::SpeechView::create({0, 0, c.width, kits::SpeechView::kHeight});
        bar->setStatus("Listening...");
        bar->setHeard(c.heard);
        bar->layoutIfNeeded();
        const auto& status = bar->statusLabel();
        const auto& words = bar->heardLabel();
        const auto& field = bar->field();
        EXPECT_EQ(words->text(), c.heard) << "the words shown";
        EXPECT_FALSE(words->isTruncated()) << "cut in " << words->bounds().width() << " points";
        ui::TextLayout shown(c.heard, words->font());
        shown.setWidth(words->bounds().width());
        EXPECT_LE(shown.lineCount(), words->numberOfLines()) << "every word in the lines shown";
        EXPECT_LE(shown.size().height, words->bounds().height()) << "taller than the bar";
        EXPECT_LE(words->frame().maxX(), field->frame().minX());
        EXPECT_LE(field->frame().maxX(), c.width);
        EXPECT_EQ(!status->isHidden(), c.stateInWords);
        EXPECT_EQ(bar->stateMark()->isHidden(), c.stateInWords);
        if (c.stateInWords) {
            EXPECT_FALSE(status->isTruncated()) << "the state reads whole in " << status->bounds().width();
            EXPECT_LE(status->frame().maxX(), words->frame().minX());
        } else {
            EXPECT_LE(bar->stateMark()->frame().maxX(), words->frame().minX());
            EXPECT_GT(bar->stateMark()->frame().width(), 0);
        }
        // The hint still reads whole in the field beside them.
        ui::TextLayout hint(field->placeholder(), field->font());
        EXPECT_LE(hint.size().width, field->bounds().width() - 2 * kFieldInset);

        // An utterance longer than the lines hold keeps its latest words, after an ellipsis.
        bar->setHeard(longest);
        bar->layoutIfNeeded();
        EXPECT_EQ(bar->heardWords(), longest);
        EXPECT_FALSE(words->isTruncated());
        const std::string latest = words->text();
        ASSERT_GT(latest.size(), 4u);
        EXPECT_EQ(latest.substr(0, 3), "\u2026");
        EXPECT_EQ(longest.substr(longest.size() - (latest.size() - 4)), latest.substr(4)) << latest;
        EXPECT_GT(latest.size(), 30u) << "two lines' worth of words";

        // The state's words come back with a phrase that fits beside them, and with none.
        bar->setHeard("");
        bar->layoutIfNeeded();
        EXPECT_FALSE(status->isHidden());
        EXPECT_TRUE(bar->stateMark()->isHidden());
        EXPECT_EQ(words->bounds().width(), 0) << "no words, no room taken";
    }
}

}  // namespace
