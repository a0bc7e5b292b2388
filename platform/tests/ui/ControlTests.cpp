/*
 * Drives buttons, text fields, switches, segments, sliders, progress bars and spinners through
 * simulated touches and keys, and checks what they send and show. The fixture makes a window and
 * an action recorder, and its helper names a control, wires it to the recorder and adds it to the
 * window. A touch then travels from the simulator through the window to the control, whose action
 * lands as a line in the recorder's log. Tests compare that log in order or by count, so a tap
 * logged early in a test still counts later. Colours and pixels are checked on the views or on
 * bitmaps they draw into.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "UiTestSupport.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;
using uitest::ARGB;

// Records the actions it receives, by name, with their senders.
class Actions : public base::Object {
public:
    static std::shared_ptr<Actions> create() { return std::shared_ptr<Actions>(new Actions); }
    void tapped(std::shared_ptr<Control> sender) { log.push_back("tapped " + (sender ? sender->identifier() : "?")); }
    void changed(std::shared_ptr<Control> sender) { log.push_back("changed " + (sender ? sender->identifier() : "?")); }
    std::vector<std::string> log;
};

// Gives every test its own window and an empty action log, so counts start from zero.
class ControlTest : public uitest::ToolkitTest {
protected:
    // The base set-up runs first, before the window is asked for.
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        actions = Actions::create();
    }
    // Names the control, registers the recorder for the given events and puts the control in front
    // of what the window already holds. The name has to be set for the log to tell senders apart.
    template <class C>
    std::shared_ptr<C> place(std::shared_ptr<C> control, const char* name, unsigned events) {
        control->setIdentifier(name);
        // Only a mask equal to value changed logs "changed"; any other mask logs "tapped". Editing
        // events of text fields therefore appear as "tapped user" or "tapped password".
        control->addTarget(actions, base::Selector(events == ControlEventValueChanged ? &Actions::changed : &Actions::tapped),
                           events);
        window->addSubview(control);
        return control;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Actions> actions;
};

TEST_F(ControlTest, AButtonFiresOnATapThatEndsInsideAndNeverWhileDisabled) {
    auto button = place(Button::create(ButtonType::System, {20, 20, 100, 40}), "ok", ControlEventTouchUpInside);
    button->setTitle("OK");
    TouchSimulator touches(window);
    touches.tapView(button);
    EXPECT_EQ(actions->log, std::vector<std::string>{"tapped ok"});

    // Down inside, dragged well outside, up: no tap; the highlight follows the finger.
    auto t = touches.touchDown({30, 30});
    // The button covers x 20 to 120 and y 20 to 60, so {30, 30} is inside and {300, 300} is far
    // beyond it.
    EXPECT_TRUE(button->isHighlighted());
    touches.touchMove(t, {300, 300});
    EXPECT_FALSE(button->isHighlighted());
    touches.touchUp(t);
    // Still the one entry from the first tap; the dragged touch added none.
    EXPECT_EQ(actions->log.size(), 1u);

    // Disabled: grey title, no action, and the touch does not reach what lies behind.
    auto behind = place(Button::create(ButtonType::Custom, {0, 0, 375, 200}), "behind", ControlEventTouchUpInside);
    // The new button was added last and covers the first one completely, so without this the tap
    // below would land on it and the disabled button would not be tested.
    window->bringSubviewToFront(button);
    button->setEnabled(false);
    // No title colour has been set, so this is the disabled grey the system style supplies itself.
    EXPECT_EQ(button->currentTitleColor(), Color::white(0.56));
    touches.tapView(button);
    // Both buttons write to the same log, so an unchanged size proves that neither of them fired.
    EXPECT_EQ(actions->log.size(), 1u);
    button->setTitleColor(Color::redColor(), ControlStateDisabled);
    EXPECT_EQ(button->currentTitleColor(), Color::redColor());
    button->setEnabled(true);
    // The red was set for the disabled state alone, so the enabled title falls back to the tint.
    EXPECT_EQ(button->currentTitleColor(), View::defaultTintColor());
}

// A custom button disabled shows its title faded, in the colour it has for the normal state or, without a colour of
// its own at all, in its default white; the colour it has for the disabled state it shows as it is.
TEST_F(ControlTest, ADisabledCustomButtonFadesTheTitleColourItWouldShowOtherwise) {
    // One row per source the title colour can come from; an empty optional means its setter is not
    // called at all, which differs from setting the default colour.
    struct Case {
        const char* name;
        std::optional<Color> normal, disabled;
        Color enabledShows, disabledShows;
    };
    const Case cases[] = {
        {"no title colour of its own", std::nullopt, std::nullopt, Color::whiteColor(), Color::whiteColor().withAlpha(0.35)},
        {"a colour for the normal state", Color::redColor(), std::nullopt, Color::redColor(), Color::redColor().withAlpha(0.35)},
        {"a colour for the disabled state", Color::redColor(), Color::blueColor(), Color::redColor(), Color::blueColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh button for each case, so no colour carries over; it needs no window, since the
        // label's colour is read directly.
        auto button = Button::create(ButtonType::Custom, {20, 20, 100, 40});
        button->setTitle("Browse");
        if (c.normal) button->setTitleColor(*c.normal, ControlStateNormal);
        if (c.disabled) button->setTitleColor(*c.disabled, ControlStateDisabled);
        EXPECT_EQ(button->titleLabel()->textColor(), c.enabledShows);
        button->setEnabled(false);
        EXPECT_EQ(button->titleLabel()->textColor(), c.disabledShows);
        // Enabling again must bring back the full colour, which catches a fade that is stored over
        // the original or applied twice.
        button->setEnabled(true);
        EXPECT_EQ(button->titleLabel()->textColor(), c.enabledShows);
    }
}

// The recorder is registered for the repeated touch-down alone, so the ordinary first tap leaves
// the log empty and only the tap with a count of 2 is logged.
TEST_F(ControlTest, ASecondTapInQuickSuccessionIsARepeatedTouchDown) {
    auto button = place(Button::create(ButtonType::System, {20, 20, 100, 40}), "ok", ControlEventTouchDownRepeat);
    TouchSimulator touches(window);
    touches.tap({50, 30});
    EXPECT_TRUE(actions->log.empty());
    // The tap count is the touch's from the moment it comes down, when the control reads it.
    touches.tap({50, 30}, 2);
    EXPECT_EQ(actions->log, std::vector<std::string>{"tapped ok"});
}

// The responder that the untargeted action is meant to find; it counts the calls.
class SavingController : public ViewController {
public:
    static std::shared_ptr<SavingController> create() { return std::shared_ptr<SavingController>(new SavingController); }
    void save(std::shared_ptr<Control>) { ++saves; }
    int saves = 0;
};

TEST_F(ControlTest, AnActionWithoutATargetGoesUpTheResponderChain) {
    auto controller = SavingController::create();
    window->setRootViewController(controller);
    auto button = Button::create(ButtonType::System, {10, 100, 80, 40});
    // The empty target leaves the receiver open until the event is sent, when the responder chain
    // is searched for an object that has this method.
    button->addTarget({}, base::Selector(&SavingController::save), ControlEventTouchUpInside);
    auto inner = View::create({0, 0, 375, 300});
    // An extra view between the button and the controller's view makes the search climb more than
    // one step: button, inner view, controller's view, controller.
    inner->addSubview(button);
    controller->view()->addSubview(inner);
    TouchSimulator(window).tapView(button);
    EXPECT_EQ(controller->saves, 1);
}

// Plays the part of a form: return moves the focus to the next field, and one character is
// refused. It also records which fields returned and ended, in order.
class FieldDelegate : public base::Object, public TextFieldDelegate {
public:
    static std::shared_ptr<FieldDelegate> create() { return std::shared_ptr<FieldDelegate>(new FieldDelegate); }
    bool textFieldShouldReturn(TextField& field) override {
        returns.push_back(field.identifier());
        // If the next field is gone, or is the very field that returned, the focus is given up
        // instead. With next set to the password field, return in the user field moves on and
        // return in the password field closes the keyboard.
        if (auto n = next.lock(); n && n.get() != &field) n->becomeFirstResponder();
        else field.resignFirstResponder();
        return true;
    }
    // Refuses only an insertion that is exactly "#", so it relies on typed text arriving one
    // character at a time.
    bool textFieldShouldChangeCharactersInRange(TextField&, std::size_t, std::size_t, std::string_view text) override {
        return text != "#";
    }
    void textFieldDidEndEditing(TextField& field) override { ended.push_back(field.identifier()); }
    // Weak, so the delegate does not keep the field alive; an expired one counts as no next field.
    std::weak_ptr<TextField> next;
    std::vector<std::string> returns, ended;
};

TEST_F(ControlTest, TextFieldsTakeTypedTextAndHandTheReturnKeyToTheirDelegate) {
    auto user = place(TextField::create({20, 100, 300, 30}), "user", ControlEventEditingChanged);
    auto password = place(TextField::create({20, 150, 300, 30}), "password", ControlEventEditingDidEndOnExit);
    password->setSecureTextEntry(true);
    auto delegate = FieldDelegate::create();
    // Both fields share this delegate, so next also points at the password field while that field
    // itself is asking.
    delegate->next = password;
    user->setDelegate(delegate);
    password->setDelegate(delegate);
    TouchSimulator touches(window);

    EXPECT_FALSE(touches.typeText("x")) << "no first responder yet";
    touches.tapView(user);
    ASSERT_TRUE(user->isFirstResponder());
    EXPECT_TRUE(user->isEditing());
    EXPECT_TRUE(touches.typeText("Jos#é"));
    EXPECT_EQ(user->text(), "José") << "the delegate refused one keystroke";
    // J, o, s and é make four; the refused "#" sends nothing.
    EXPECT_EQ(actions->log.size(), 4u) << "one editing-changed per accepted keystroke";
    touches.deleteBackward();
    // In UTF-8 the é takes two bytes, and deleting just one would leave broken text.
    EXPECT_EQ(user->text(), "Jos") << "a two-byte character goes at once";
    // One call spans both fields: "e" goes to the user field, the line break acts as the return
    // key and moves the focus, and the rest is typed into the password field.
    touches.typeText("e\nsecret ");
    EXPECT_EQ(user->text(), "Jose");
    EXPECT_TRUE(password->isFirstResponder()) << "the delegate moved the focus on return";
    EXPECT_EQ(password->text(), "secret ");
    // Seven bullets for the six letters and the trailing space, while text() still gives the real
    // characters.
    EXPECT_EQ(password->displayedText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    touches.pressReturn();
    // The user field returned at the line break inside the typed text, the password field at
    // pressReturn.
    EXPECT_EQ(delegate->returns, (std::vector<std::string>{"user", "password"}));
    EXPECT_EQ(delegate->ended, (std::vector<std::string>{"user", "password"}));
    EXPECT_FALSE(password->isFirstResponder());
    EXPECT_EQ(actions->log.back(), "tapped password") << "did-end-on-exit after a yes to return";

    // Ending editing from above resigns whoever has the keyboard; a field leaving the window gives it up too.
    touches.tapView(user);
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_EQ(window->firstResponder(), nullptr);
    touches.tapView(user);
    user->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
}

// A desktop keyboard's caret and selection: moves by whole characters, Shift extends, typing replaces the
// selection, Backspace takes it, a secure field lets nothing be copied.
TEST_F(ControlTest, TextFieldsMoveTheirCaretAndSelectByWholeCharacters) {
    // Each case starts from "Grüße" with the caret at its end, where ü and ß take two bytes each.
    // For example "<", "<", "bs" puts the caret before ß and deletes the ü, leaving "Grße".
    struct Case {
        std::vector<std::string> keys;  // "<" ">" "home" "end", "+" before one extends; "all", "bs", "cut"; else text
        std::string text;
        std::optional<std::string> copied;  // what a copy would take at the end
        bool secure = false;
    };
    const std::vector<Case> cases{
        {{"home", "¡"}, "¡Grüße", std::nullopt},
        {{"<", "<", "bs"}, "Grße", std::nullopt},
        {{"+<", "+<"}, "Grüße", "ße"},
        {{"+<", "+<", "x"}, "Grüx", std::nullopt},
        {{"home", "+>", "+>", "<", "-"}, "-Grüße", std::nullopt},  // an arrow without Shift collapses the selection
        {{"home", "+end", "cut", "new"}, "new", std::nullopt},
        {{"all", "bs"}, "", std::nullopt},
        {{"end", ">", "home", "<", "+end"}, "Grüße", "Grüße"},        // no further than the ends
        {{"all"}, "Grüße", std::nullopt, true},                       // a password never leaves its field
        {{"all", "cut"}, "Grüße", std::nullopt, true},
    };
    // Every case gets its own field and removes it at the end, so no selection or focus reaches
    // the next one.
    for (const Case& c : cases) {
        auto field = TextField::create({20, 100, 300, 30});
        window->addSubview(field);
        field->setSecureTextEntry(c.secure);
        field->setText("Grüße");
        ASSERT_TRUE(field->becomeFirstResponder());
        std::string trace;
        for (const auto& key : c.keys) {
            trace += key + " ";
            // The length check lets a lone "+" through as text to type; only a longer key starting
            // with "+" is a move that extends.
            const bool extend = key.size() > 1 && key[0] == '+';
            const std::string name = extend ? key.substr(1) : key;
            if (name == "<") field->moveCaret(CaretMovement::Left, extend);
            else if (name == ">") field->moveCaret(CaretMovement::Right, extend);
            else if (name == "home") field->moveCaret(CaretMovement::Home, extend);
            else if (name == "end") field->moveCaret(CaretMovement::End, extend);
            else if (name == "all") field->selectAll();
            else if (name == "bs") field->deleteBackward();
            else if (name == "cut") {
                // A cut deletes only what could be copied first. In a secure field nothing can be
                // copied, so the text stays whole.
                if (field->copyableSelection()) field->deleteSelection();
            } else field->insertText(name);
        }
        // Placed after the keys have run, so a failure below names the whole sequence.
        SCOPED_TRACE(trace);
        EXPECT_EQ(field->text(), c.text);
        // Without a selection the expected value is no value, not an empty string.
        EXPECT_EQ(field->copyableSelection(), c.copied);
        EXPECT_LE(field->selectionEnd(), field->text().size());
        field->removeFromSuperview();
    }
}

TEST_F(ControlTest, SwitchesSegmentsAndSlidersReportChangesTheUserMakes) {
    // Created with no size on purpose: the switch takes its own fixed size.
    auto toggle = place(Switch::create({20, 20, 0, 0}), "switch", ControlEventValueChanged);
    EXPECT_EQ(toggle->frame().size, Switch::kSize);
    auto segments = place(SegmentedControl::create({"Name", "ID", "Date", "Modality"}, {20, 80, 320, 29}), "sort",
                          ControlEventValueChanged);
    // The last segment, index 3, is disabled so that the tap on it further down must be ignored.
    segments->setEnabled(false, 3);
    auto slider = place(Slider::create({20, 140, 228, 31}), "slider", ControlEventValueChanged);
    TouchSimulator touches(window);

    // The switch is turned on by code first, so the tap that follows turns it off and is the only
    // change logged for it.
    toggle->setOn(true);
    EXPECT_TRUE(actions->log.empty()) << "setting the value is not a change by the user";
    touches.tapView(toggle);
    EXPECT_FALSE(toggle->isOn());

    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::NoSegment);
    // The segment's rectangle is in the control's own coordinates, while touches are given in the
    // window's, hence the conversion.
    touches.tap(window->convertPointFromView(segments->rectForSegmentAtIndex(2).center(), segments.get()));
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    touches.tap(window->convertPointFromView(segments->rectForSegmentAtIndex(2).center(), segments.get()));
    touches.tap(window->convertPointFromView(segments->rectForSegmentAtIndex(3).center(), segments.get()));
    EXPECT_EQ(segments->selectedSegmentIndex(), 2) << "the same segment again, or a disabled one, changes nothing";

    // The slider spans x 20 to 248, and the drag runs from 14 points inside one end to 14 points
    // inside the other. Over that path 34 gives 0, 234 gives 1 and the middle, 134, gives about
    // 0.5.
    touches.drag({34, 155}, {234, 155}, 4);
    EXPECT_DOUBLE_EQ(slider->value(), 1.0);
    // Taken before the slider stops being continuous, so the next check counts only the second
    // drag.
    std::size_t continuous = actions->log.size();
    slider->setContinuous(false);
    touches.drag({234, 155}, {134, 155}, 4);
    EXPECT_NEAR(slider->value(), 0.5, 0.01);
    EXPECT_EQ(actions->log.size(), continuous + 1) << "a non-continuous slider reports once, at the end";
    EXPECT_EQ(std::count(actions->log.begin(), actions->log.end(), "changed switch"), 1);
    EXPECT_EQ(std::count(actions->log.begin(), actions->log.end(), "changed sort"), 1);
    // One entry comes from the second drag, so the continuous drag must have sent at least two.
    EXPECT_GE(std::count(actions->log.begin(), actions->log.end(), "changed slider"), 3);
}

TEST_F(ControlTest, ProgressAndSpinnersShowWhatTheyAreTold) {
    auto progress = ProgressView::create(ProgressViewStyle::Default, {0, 0, 200, 2});
    progress->setProgressTintColor(Color::redColor());
    progress->setTrackTintColor(Color::blueColor());
    // Values above 1 are held at 1.
    progress->setProgress(1.5);
    EXPECT_EQ(progress->progress(), 1.0);
    progress->setProgress(0.25);
    // At scale 1 the view is 200 by 2, so 400 pixels: a quarter is 100 red ones and the other 300
    // are blue. The tolerance of 4 leaves room for blended pixels where the colours meet.
    auto picture = progress->snapshotImage(1);
    int red = uitest::countPixels(*picture, {0, 0, 200, 2}, [](ARGB p) { return uitest::closeTo(p, {255, 255, 0, 0}); });
    int blue = uitest::countPixels(*picture, {0, 0, 200, 2}, [](ARGB p) { return uitest::closeTo(p, {255, 0, 0, 255}); });
    EXPECT_NEAR(red, 100, 4) << "a quarter of the track, both rows";
    EXPECT_NEAR(blue, 300, 4);

    auto spinner = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // The spinner is already stopped here, so the setting has to take effect at once and not at
    // the next stop.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

}  // namespace

namespace {

// Builds an opaque or translucent single-colour image of four bytes a pixel from a 32-bit ARGB
// value.
std::shared_ptr<ui::Image> solidImage(int width, int height, std::uint32_t argb) {
    // Widened before multiplying, so the byte counts are not computed in int.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(row * static_cast<std::size_t>(height));
    // The index counts bytes and steps by one pixel; copying the value whole keeps the machine's
    // own byte order.
    for (std::size_t i = 0; i < row * static_cast<std::size_t>(height); i += 4)
        std::memcpy(pixels.get() + i, &argb, 4);
    return ui::Image::create(width, height, row, std::move(pixels));
}

}  // namespace

// Draws the control straight into a bitmap, with no window, and reads single pixels back.
TEST(SegmentedControlImageTest, ImageSegmentsDrawTheirImageCentredInsteadOfATitle) {
    auto red = solidImage(10, 10, 0xffff0000), blue = solidImage(30, 10, 0xff0000ff);
    // A null image still makes a segment, just one without a picture.
    auto control = ui::SegmentedControl::createWithImages({red, nullptr, blue});
    ASSERT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->imageForSegmentAtIndex(0), red);
    EXPECT_FALSE(control->imageForSegmentAtIndex(1));
    EXPECT_EQ(control->titleForSegmentAtIndex(2), "");
    EXPECT_GE(control->frame().width(), 3 * 30.0) << "as wide as the widest image allows";

    // Three segments share 150 points, 50 each, so their centres lie at x 25, 75 and 125.
    control->setFrame({0, 0, 150, 29});
    auto bitmap = ui::BitmapContext::create({150, 29}, 1.0);
    control->drawRect(control->bounds(), *bitmap);
    // The 10-point image covers about x 20 to 30 of the first segment, so 25 is red and 15, inside
    // the segment but outside the image, is not.
    EXPECT_EQ(bitmap->pixelAt(25, 14), 0xffff0000u) << "centred in the first segment";
    EXPECT_NE(bitmap->pixelAt(15, 14), 0xffff0000u) << "at its own size";
    EXPECT_EQ(bitmap->pixelAt(125, 14), 0xff0000ffu);

    // A title replaces the image and an image the title.
    control->setTitle("x", 0);
    EXPECT_FALSE(control->imageForSegmentAtIndex(0));
    control->setImage(blue, 0);
    EXPECT_EQ(control->titleForSegmentAtIndex(0), "");
    // There are three segments, so index 99 is brought down to 3, the new last place.
    control->insertSegmentWithImage(red, 99);
    EXPECT_EQ(control->imageForSegmentAtIndex(3), red) << "past the end appends";
}
