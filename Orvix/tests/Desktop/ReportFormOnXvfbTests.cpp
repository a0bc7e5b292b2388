// The report form in a desktop window as a person meets it, on a tablet's window and on a phone's, dictating and
// paused: the wheel over any of its sections scrolls the form until the last section shows whole above the bottom
// space, and the floating dictation controls never lie over a section, nor over the toolbar where there is room.
// In the tablet's window the form shows from its top each time it appears, its scroll indicator flashed on the
// screen and its bottom space drawn as the controls' tray; a line typed into the speech bar goes where its section
// name says, in its written form, and the bar tells what it wrote where; Pause does nothing before Start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Dictation/DictationTestSupport.h"
#include "WindowOnXvfb.h"
#include "platform/base/Clock.h"
#include "platform/kits/SpeechView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

using namespace orvix;

namespace orvixtest {
namespace {

class ReportFormOnXvfbTest : public WindowOnXvfbTest {
protected:
    void TearDown() override {
        base::Clock::install(nullptr);
        WindowOnXvfbTest::TearDown();
    }
    // From here on time moves only as the test moves it, from the real clock's reading so that what was scheduled
    // before keeps its place: a flash held for a second stays on the screen however slow the machine is.
    void useVirtualClock() {
        clock = base::VirtualClock::create(base::Clock::real()->monotonicSeconds());
        base::Clock::install(clock);
    }
    // Pumps until the condition holds, time moving on a little at each look, so that frames and animations go on.
    bool stepUntil(const std::function<bool()>& until) {
        return pump([&] {
            clock->advance(1.0 / 240);
            return until();
        });
    }
    // The screen's pixels of a rectangle of the window, 0xRRGGBB.
    std::vector<std::uint32_t> shown(const ui::Rect& inWindow) {
        const auto window = reader->findWindow(kTitle);
        return reader->capture(window->x + static_cast<int>(inWindow.x()), window->y + static_cast<int>(inWindow.y()),
                               static_cast<int>(inWindow.width()), static_cast<int>(inWindow.height()));
    }
    static int lightPixels(const std::vector<std::uint32_t>& pixels) {
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
            return ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) > 150 && (p & 0xff) > 150;
        }));
    }
    void click(const std::shared_ptr<ui::View>& view) {
        const auto [x, y] = centreOnScreen(view);
        hands->click(x, y);
    }

    std::shared_ptr<base::VirtualClock> clock;
};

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

// The tablet's form at 1024 x 768: the landscape bottom space leaves room for the header and the first sections
// only, so each appearance starts at the top with the scroll indicator flashed on the screen (the margin beside the
// sections, where only the indicator is light), which is gone again after its fade; the bottom space is the
// controls' tray, set off from the page by its shade and a rule.
TEST_F(ReportFormOnXvfbTest, EachAppearanceShowsTheTopAndFlashesTheIndicatorAndTheBottomSpaceIsTheControlsTray) {
    ScopedUiState outer;
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds({0, 0, 1024, 768});
    DictationScreen screen({0, 0, 1024, 768});
    auto& form = *screen.form;
    open();
    if (HasFatalFailure()) return;
    hands->focus(reader->findWindow(kTitle)->id);
    useVirtualClock();
    screen.viewer->toggleDictationOverlay();
    screen.window->layoutIfNeeded();
    auto scroll = form.scrollView();
    ui::Rect margin;  // the strip at the scroll view's right edge, beside the sections
    for (int appearance = 1; appearance <= 2; ++appearance) {
        SCOPED_TRACE(appearance);
        screen.window->layoutIfNeeded();
        click(screen.controls()->reportButton());
        ASSERT_TRUE(stepUntil([&] {
            return screen.formIsPresented() && form.view()->window() && form.view()->layer()->runningAnimations().empty();
        }));
        screen.window->layoutIfNeeded();
        EXPECT_EQ(scroll->contentOffset().y, 0) << "from its top";
        const ui::Rect visible = inWindow(scroll);
        EXPECT_TRUE(contains(visible, inWindow(form.clinicalLabel()))) << "Clinical History whole";
        EXPECT_FALSE(contains(visible, inWindow(form.impressionsText()))) << "the case the flash is for";
        margin = {visible.maxX() - 9, visible.minY() + 2, 8, visible.height() - 4};
        EXPECT_TRUE(stepUntil([&] { return lightPixels(shown(margin)) > 20; })) << "the indicator shows";

        // The tray: the room between the sections and the toolbar, in its own shade under a light rule.
        const ui::Rect room = form.roomForDictationControls();
        ASSERT_GT(room.height(), 100);
        const auto page = shown({visible.minX() + 2, visible.minY() + 2, 4, 4});
        const auto tray = shown({room.minX() + 4, room.minY() + 8, 4, 4});
        const auto rule = shown({room.minX() + 4, room.minY(), 4, 1});
        EXPECT_NE(page.front(), tray.front()) << "the bottom space is not drawn as the page";
        EXPECT_NE(rule.front(), tray.front()) << "a rule ends the page";

        // Scrolled to the end with the wheel, then closed: the next appearance starts at the top again.
        const auto [x, y] = centreOnScreen(form.findingsText());
        hands->wheel(x, y, -20);
        EXPECT_TRUE(pump([&] { return scroll->contentOffset().y > 0; }));
        clock->advance(ui::ScrollView::kIndicatorFlashHold + ui::ScrollView::kIndicatorFadeDuration);
        EXPECT_TRUE(stepUntil([&] { return lightPixels(shown(margin)) == 0; })) << "faded";
        screen.window->layoutIfNeeded();
        ASSERT_NO_FATAL_FAILURE(screen.tap(form.navigationBar(), form.closeButton()));
        ASSERT_TRUE(stepUntil([&] { return !screen.formIsPresented() && screen.controls()->parentViewController(); }));
    }
}

// Typed into the speech bar with the keyboard, a line is dictated as speech is: its section's name moves there,
// "period" is a full stop, and the bar shows the written phrase after its section; the Pause button before Start
// is greyed and does nothing.
TEST_F(ReportFormOnXvfbTest, ATypedLineGoesToTheSectionItNamesWrittenAsSpeechIsAndPauseWaitsForStart) {
    ScopedUiState outer;
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds({0, 0, 1024, 768});
    DictationScreen screen({0, 0, 1024, 768});
    auto& form = *screen.form;
    open();
    if (HasFatalFailure()) return;
    hands->focus(reader->findWindow(kTitle)->id);
    screen.viewer->toggleDictationOverlay();
    screen.window->layoutIfNeeded();
    const auto& controls = screen.controls();
    EXPECT_FALSE(controls->pauseButton()->isEnabled());
    EXPECT_LT(controls->pauseLabel()->alpha(), 1.0) << "its caption greyed with it";
    click(controls->pauseButton());
    click(controls->pauseButton());
    DictationScreen::settle();
    EXPECT_EQ(form.sessionState(), DictationSessionStateNone) << "nothing to pause before Start";

    click(controls->dictateButton());
    ASSERT_TRUE(pump([&] { return DictationScreen::session()->shownSpeechBar() && controls->pauseButton()->isEnabled(); }));
    EXPECT_EQ(controls->pauseLabel()->alpha(), 1.0);
    auto bar = DictationScreen::session()->shownSpeechBar();
    // The microphone is open or found missing first, as a reader sees before typing.
    ASSERT_TRUE(pump([&] { return bar->statusLabel()->text() != "Opening the microphone..."; }));
    screen.window->layoutIfNeeded();
    click(bar->field());
    ASSERT_TRUE(pump([&] { return bar->field()->isFirstResponder(); }));
    hands->type("findings there is a 3.5 cm nodule period no pleural effusion\n");
    const std::string written = "There is a 3.5 cm nodule. No pleural effusion";
    EXPECT_TRUE(pump([&] { return form.findingsText()->text() == written; })) << form.findingsText()->text();
    EXPECT_EQ(form.clinicalText()->text(), "");
    EXPECT_EQ(bar->heardWords(), "Findings: " + written);
    EXPECT_EQ(bar->field()->text(), "");
}

}  // namespace
}  // namespace orvixtest
