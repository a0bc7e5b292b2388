// The speech bar in a phone's window (375 points wide): its hint and the kit's longer messages read whole, and the
// words heard keep their latest words in view beside the listening state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kits/SpeechView.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "graphics/TextLayout.h"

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

TEST(SpeechViewTest, TheWordsHeardStayBesideTheListeningState) {
    for (const char* heard : {"No acute disease", "The heart is normal in size. The lungs are clear. There is no "
                                                  "pleural effusion and no pneumothorax"}) {
        SCOPED_TRACE(heard);
        auto bar = phoneBar();
        bar->setStatus("Listening...");
        bar->setHeard(heard);
        bar->layoutIfNeeded();
        const auto& status = bar->statusLabel();
        const auto& words = bar->heardLabel();
        EXPECT_FALSE(status->isTruncated()) << "the state reads whole in " << status->bounds().width() << " points";
        EXPECT_LE(status->frame().maxX(), words->frame().minX());
        EXPECT_LE(words->frame().maxX(), bar->field()->frame().minX());
        EXPECT_GT(words->bounds().width(), 60) << "room for the words";
        EXPECT_EQ(words->lineBreakMode(), ui::LineBreakMode::TruncateHead) << "the latest words stay in view";
        bar->setHeard("");
        bar->layoutIfNeeded();
        EXPECT_EQ(words->bounds().width(), 0) << "no words, no room taken";
    }
}

}  // namespace
