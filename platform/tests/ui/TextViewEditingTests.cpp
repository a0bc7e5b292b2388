// Editing in a text view: a tap takes the focus (and the keyboard's did-show), typing goes in at the caret by whole
// characters, a line feed is a new line, leaving the focus posts did-hide; a drag scrolls without taking the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"

namespace uitest {
namespace {

using namespace ui;

// Puts a text view and a text field in one window, so the focus can pass between them, and writes
// keyboard and text change notifications down as short words in the order they arrive.
class TextViewEditingTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        view = TextView::create({20, 100, 300, 120});
        window->addSubview(view);
        field = TextField::create({20, 300, 300, 30});
        window->addSubview(field);
        auto center = base::NotificationCenter::defaultCenter();
        for (const char* name : {KeyboardDidShowNotification, KeyboardDidHideNotification,
                                 TextViewTextDidChangeNotification})
            center->addObserver(observer, name, nullptr, [this](const base::Notification& n) {
                posted.push_back(n.name == KeyboardDidShowNotification   ? "show"
                                 : n.name == KeyboardDidHideNotification ? "hide"
                                                                         : "change");
                // Only show and hide carry a keyboard frame that is of interest, so text changes
                // add nothing to frames.
                if (n.name != TextViewTextDidChangeNotification)
                    frames.push_back(n.userInfo[KeyboardFrameEndUserInfoKey].textValue());
            });
    }
    void TearDown() override {
        // The registered callbacks capture this fixture, so they have to go before it is
        // destroyed.
        base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
        ToolkitTest::TearDown();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> view;
    std::shared_ptr<TextField> field;
    class Observer : public base::Object {};
    // Serves only as the identity under which the callbacks are registered and later removed
    // together.
    std::shared_ptr<base::Object> observer = std::make_shared<Observer>();
    std::vector<std::string> posted;
    std::vector<std::string> frames;
};

TEST_F(TextViewEditingTest, ATapTakesTheFocusAndTypingGoesInAtTheCaret) {
    TouchSimulator touches(window);
    view->setText("Lungs");
    EXPECT_FALSE(touches.typeText("ignored")) << "no focus yet";
    touches.tapView(view);
    ASSERT_TRUE(view->isFirstResponder());
    // The list holds nothing but the show, so setText posted no change, and neither did the typing
    // that had no focus.
    EXPECT_EQ(posted, (std::vector<std::string>{"show"}));
    EXPECT_EQ(frames, (std::vector<std::string>{toString(Rect{})})) << "the desktop keyboard takes no room";
    // Eighteen characters: 6 in " clear", the line feed, and 11 in "No effusion". Each one posts a
    // change, which the count at the end of the test relies on.
    EXPECT_TRUE(touches.typeText(" clear\nNo effusion"));
    EXPECT_EQ(view->text(), "Lungs clear\nNo effusion") << "a line feed is a new line, not a return";
    EXPECT_EQ(view->caretOffset(), view->text().size());

    // The caret moves by whole characters, through a two-byte one.
    view->setText("Müller");
    view->moveCaret(CaretMovement::Home, false);
    view->moveCaret(CaretMovement::Right, false);
    view->moveCaret(CaretMovement::Right, false);
    // The offset counts bytes: one for "M" and two for "ü" in UTF-8 make 3 after two steps to the
    // right.
    EXPECT_EQ(view->caretOffset(), 3u);
    // Removes both bytes of "ü". Taking only one would leave a broken character behind. The caret
    // is then just after "M", where the next insertion puts the letter back.
    view->deleteBackward();
    EXPECT_EQ(view->text(), "Mller");
    view->insertText("ü");
    view->moveCaret(CaretMovement::End, false);
    view->insertText("!");
    EXPECT_EQ(view->text(), "Müller!");

    // The field takes the focus from the view by the tap alone. The hide is the last thing posted,
    // and the show is still counted once.
    touches.tapView(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_EQ(posted.back(), "hide");
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "show"), 1);
    // One change per typed character and per edit; setText is no typing.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "change"), 18 + 3);
}

TEST_F(TextViewEditingTest, ADragScrollsWithoutTakingTheFocusAndAReadOnlyViewNeverTakesIt) {
    std::string lines;
    // Forty lines are far more than the 120 points of the view can show, so there is something to
    // scroll.
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
    view->setText(lines);
    window->layoutIfNeeded();
    TouchSimulator touches(window);
    // Both ends lie inside the view, which spans 100 to 220 in the window, and the finger moves up
    // by 80, so the text scrolls down.
    touches.drag({170, 200}, {170, 120});
    EXPECT_GT(view->contentOffset().y, 0);
    EXPECT_FALSE(view->isFirstResponder());

    view->setEditable(false);
    touches.tapView(view);
    EXPECT_FALSE(view->isFirstResponder());
    // Becoming editable again does not bring the focus by itself; the tap that follows does.
    view->setEditable(true);
    touches.tapView(view);
    ASSERT_TRUE(view->isFirstResponder());
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder()) << "a view that stops being editable gives the focus up";
    // One show and one hide in all: the drag and the tap on the read-only view posted nothing, and
    // setText counted as no change.
    EXPECT_EQ(posted, (std::vector<std::string>{"show", "hide"}));
}

}  // namespace
}  // namespace uitest
