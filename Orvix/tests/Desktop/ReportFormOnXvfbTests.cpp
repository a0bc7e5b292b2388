// The report form in a desktop window as a person meets it, on a tablet's window and on a phone's, dictating and
// paused: the wheel over any of its sections scrolls the form until the last section shows whole above the bottom
// space, and the floating dictation controls never lie over a section, nor over the toolbar where there is room.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Dictation/DictationTestSupport.h"
#include "WindowOnXvfb.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

using namespace orvix;

namespace orvixtest {
namespace {

class ReportFormOnXvfbTest : public WindowOnXvfbTest {};

ui::Rect inWindow(const std::shared_ptr<ui::View>& view) { return view->convertRectToView(view->bounds(), nullptr); }

bool overlaps(const ui::Rect& a, const ui::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

bool contains(const ui::Rect& outer, const ui::Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

TEST_F(ReportFormOnXvfbTest, TheWheelOverAnySectionBringsEverySectionWholeIntoViewAndNoControlCoversOne) {
    struct Case {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        ui::Size size;
        bool dictating;  // the speech kit's bar takes the bottom of the window and the toolbar moves above it
    };
    const Case cases[] = {
        {"tablet, paused", ui::UserInterfaceIdiom::Pad, {1024, 768}, false},
        {"tablet, dictating", ui::UserInterfaceIdiom::Pad, {1024, 768}, true},
        {"phone, paused", ui::UserInterfaceIdiom::Phone, {375, 667}, false},
        {"phone, dictating", ui::UserInterfaceIdiom::Phone, {375, 667}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUiState outer;
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        ui::Screen::mainScreen()->setBounds({0, 0, c.size.width, c.size.height});
        DictationScreen screen({0, 0, c.size.width, c.size.height});
        auto& form = *screen.form;
        screen.viewer->toggleDictationOverlay();
        screen.tap(screen.controls()->dictateButton());
        DictationScreen::settle();
        if (!c.dictating) {
            screen.tap(screen.controls()->pauseButton());
            DictationScreen::settle();
        }
        ASSERT_EQ(form.sessionState(), c.dictating ? DictationSessionStateRecording : DictationSessionStatePaused);
        screen.tap(screen.controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen.formIsPresented());
        open();
        if (HasFatalFailure()) return;
        screen.window->layoutIfNeeded();

        auto scroll = form.scrollView();
        const ui::Rect visible = inWindow(scroll);
        const double bottomSpace = c.idiom == ui::UserInterfaceIdiom::Pad ? 350 : 175;
        EXPECT_LE(visible.maxY(), c.size.height - bottomSpace) << "the form keeps the bottom space";
        const double end = scroll->contentSize().height - scroll->bounds().size.height;
        ASSERT_GT(end, 0) << "the sections do not fit: nothing to scroll";

        // The wheel towards the person, over each section's box in turn, as far as the form goes, then back.
        for (const auto& section : {form.clinicalText(), form.findingsText(), form.impressionsText()}) {
            SCOPED_TRACE(section->identifier());
            // From the top, or where the box's first 20 points show at the bottom of the form.
            const double top = section->frame().minY();
            scroll->setContentOffset({0, std::clamp(top + 20 - visible.height(), 0.0, end)});
            screen.window->layoutIfNeeded();
            const auto [x, y] = onScreen(section, {section->bounds().width() / 2, 10});
            hands->wheel(x, y, -static_cast<int>(end / ui::ScrollView::kWheelStep + 2));
            EXPECT_TRUE(pump([&] { return scroll->contentOffset().y == end; }))
                << "offset " << scroll->contentOffset().y << " of " << end;
        }
        screen.window->layoutIfNeeded();
        EXPECT_TRUE(contains(visible, inWindow(form.impressionsLabel())));
        EXPECT_TRUE(contains(visible, inWindow(form.impressionsText()))) << "the last section shows whole";
        const auto [x, y] = centreOnScreen(form.impressionsText());
        hands->wheel(x, y, static_cast<int>(end / ui::ScrollView::kWheelStep + 2));
        EXPECT_TRUE(pump([&] { return scroll->contentOffset().y == 0; })) << "back to the top";
        screen.window->layoutIfNeeded();
        EXPECT_TRUE(contains(visible, inWindow(form.clinicalText())));

        // The controls: first where they go, then dragged up over the sections.
        const auto& controls = screen.controls();
        ASSERT_EQ(controls->parentViewController(), screen.form);
        const ui::Rect toolbar = inWindow(form.toolBar());
        const ui::Rect room{0, visible.maxY(), c.size.width, toolbar.minY() - visible.maxY()};
        auto check = [&](const char* where) {
            const ui::Rect panel = inWindow(controls->view());
            EXPECT_FALSE(overlaps(panel, visible)) << where << ": over the sections";
            if (room.height() >= panel.height()) {
                EXPECT_FALSE(overlaps(panel, toolbar)) << where << ": over the toolbar";
            }
        };
        check("placed");
        screen.window->layoutIfNeeded();
        ui::TouchSimulator touches(screen.window);
        const ui::Point start = controls->dictationInfoLabel()->convertPointToView({4, 4}, nullptr);
        touches.drag(start, {start.x, start.y - 300}, 10);
        check("dragged up");
    }
}

}  // namespace
}  // namespace orvixtest
