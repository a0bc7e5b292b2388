// A scroll view's flashed indicators as a person sees them in its picture: there for the axes that scroll, sized
// and placed by the offset, gone after their hold and fade by the clock; and an empty text field's caret, which
// stands before its placeholder rather than over its first letter.
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

using namespace ui;
using uitest::ARGB;

namespace {

class ScrollIndicatorTest : public uitest::ToolkitTest {
protected:
    // A dark scroll view of 200 x 100 points in a window, with content of that size.
    std::shared_ptr<ScrollView> scroller(Size content) {
        window = keyWindow({0, 0, 200, 100});
        auto view = ScrollView::create({0, 0, 200, 100});
        view->setBackgroundColor(Color::black());
        view->setIndicatorStyle(ScrollViewIndicatorStyle::White);
        view->setContentSize(content);
        window->addSubview(view);
        return view;
    }
    // Light pixels of the window's picture (one pixel a point) in the rectangle: the white indicator's.
    int lightPixels(const Rect& r) const {
        auto picture = window->snapshotImage(1);
        return uitest::countPixels(*picture, r, [](ARGB p) { return p.r > 120 && p.g > 120 && p.b > 120; });
    }
    static double shownOpacity(const std::shared_ptr<Layer>& indicator) {
        return indicator ? indicator->presentation().opacity : 0;
    }

    std::shared_ptr<Window> window;
};

const Rect kRightEdge{190, 0, 10, 100};
const Rect kBottomEdge{0, 90, 200, 10};

TEST_F(ScrollIndicatorTest, AFlashShowsTheIndicatorsOfTheAxesThatScrollThenFadesThemByTheClock) {
    const struct {
        const char* name;
        Size content;
        bool vertical, horizontal;
    } cases[] = {
        {"taller", {200, 400}, true, false},
        {"wider", {800, 100}, false, true},
        {"both", {800, 400}, true, true},
        {"fits", {200, 100}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = installVirtualClock();
        auto view = scroller(c.content);
        EXPECT_EQ(lightPixels(kRightEdge) + lightPixels(kBottomEdge), 0) << "no indicator before a flash";
        view->flashScrollIndicators();
        EXPECT_EQ(lightPixels(kRightEdge) > 0, c.vertical);
        EXPECT_EQ(lightPixels(kBottomEdge) > 0, c.horizontal);
        advance(clock, ScrollView::kIndicatorFlashHold * 0.9);
        EXPECT_EQ(lightPixels(kRightEdge) > 0, c.vertical) << "held";
        EXPECT_EQ(lightPixels(kBottomEdge) > 0, c.horizontal) << "held";
        if (c.vertical) {
            EXPECT_DOUBLE_EQ(shownOpacity(view->verticalScrollIndicator()), 1.0);
        }
        advance(clock, ScrollView::kIndicatorFlashHold * 0.1 + ScrollView::kIndicatorFadeDuration / 2);
        if (c.vertical) {
            const double fading = shownOpacity(view->verticalScrollIndicator());
            EXPECT_GT(fading, 0.0);
            EXPECT_LT(fading, 1.0);
        }
        advance(clock, ScrollView::kIndicatorFadeDuration);
        EXPECT_EQ(lightPixels(kRightEdge) + lightPixels(kBottomEdge), 0) << "gone after the fade";
        EXPECT_TRUE(view->layer()->runningAnimations().empty());
        view->removeFromSuperview();
        base::Clock::install(nullptr);
    }
}

// The bar is the visible share of the content long and lies where the offset is; it follows the content while it
// shows, stays over subviews added after the flash, and a hidden axis shows none.
TEST_F(ScrollIndicatorTest, TheBarIsTheVisibleShareLongAndFollowsTheOffsetOverTheContent) {
    auto clock = installVirtualClock();
    auto view = scroller({200, 200});
    view->flashScrollIndicators();
    const auto& bar = view->verticalScrollIndicator();
    ASSERT_TRUE(bar);
    const double track = 100 - 2 * 3;
    EXPECT_NEAR(bar->frame().height(), track / 2, 0.5) << "half the content shows";
    EXPECT_NEAR(bar->frame().minY(), 3, 0.5) << "at the top";
    view->setContentOffset({0, 100});
    EXPECT_NEAR(bar->frame().maxY() - view->contentOffset().y, 100 - 3, 0.5) << "at the end";
    EXPECT_GT(lightPixels({190, 55, 10, 40}), 0) << "drawn at the bottom of what shows";
    EXPECT_EQ(lightPixels({190, 0, 10, 45}), 0);

    auto cover = View::create({0, 100, 200, 100});
    cover->setBackgroundColor(Color::black());
    view->addSubview(cover);
    EXPECT_GT(lightPixels(kRightEdge), 0) << "over content added after the flash";

    advance(clock, ScrollView::kIndicatorFlashHold + ScrollView::kIndicatorFadeDuration);
    view->setShowsVerticalScrollIndicator(false);
    view->flashScrollIndicators();
    EXPECT_EQ(lightPixels(kRightEdge), 0) << "an axis whose indicator is off";
}

TEST_F(ScrollIndicatorTest, AnEmptyFieldsCaretStandsBeforeItsPlaceholderWhateverItsAlignment) {
    for (auto alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        SCOPED_TRACE(static_cast<int>(alignment));
        window = keyWindow({0, 0, 300, 40});
        auto field = TextField::create({0, 0, 300, 40});
        field->setBackgroundColor(Color::whiteColor());
        field->setTintColor(Color::rgba(0, 0, 1));
        field->setPlaceholderColor(Color::rgba(1, 0, 0));
        field->setPlaceholder("Last, First");
        field->setTextAlignment(alignment);
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        auto picture = window->snapshotImage(1);
        // Columns with the caret's blue and with the placeholder's red ink.
        int caretRight = -1, inkLeft = 300;
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 40; ++y) {
                const ARGB p = uitest::unpack(picture->pixelAt(x, y));
                if (p.b > 200 && p.r < 60 && p.g < 60) caretRight = std::max(caretRight, x);
                if (p.r > 200 && p.g < 150 && p.b < 150) inkLeft = std::min(inkLeft, x);
            }
        ASSERT_GE(caretRight, 0) << "the caret shows";
        ASSERT_LT(inkLeft, 300) << "the placeholder shows";
        EXPECT_LT(caretRight, inkLeft) << "the caret lies before the placeholder's first letter";
        field->removeFromSuperview();
    }
}

}  // namespace
