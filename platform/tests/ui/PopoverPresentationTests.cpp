// Popovers: placed beside their anchor by the permitted arrow directions, kept a popover in a compact width only
// when the delegate says so, dismissed by a touch outside (telling the delegate) and moved with their source.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;

// Presents popovers from a root controller in a test window and checks their frames, arrow
// directions and dismissals. The fixture puts an anchor view on the root's view, and popover()
// builds a controller that points at it, which a test then presents. Every popover here has the
// same delegate, whose fields a test sets to steer its answers and reads to count dismissals. The
// same root presents again and again, so what it shows is dismissed before the next one.
class Delegate : public base::Object, public PopoverPresentationControllerDelegate {
public:
    ModalPresentationStyle adaptivePresentationStyleForPresentationController(PopoverPresentationController&,
                                                                             const TraitCollection&) override {
        return adaptive;
    }
    bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) override { return allow; }
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) override { ++dismissed; }
    // None lets a popover stay one in a compact width; FullScreen makes it fill the window
    // instead.
    ModalPresentationStyle adaptive = ModalPresentationStyle::None;
    bool allow = true;
    // Rises when a touch outside closes the popover, not when dismissViewControllerAnimated does.
    int dismissed = 0;
};

class PopoverTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        root = ViewController::create();
        window->setRootViewController(root);
        // Spans x 150 to 230 and y 300 to 340, so its centre is (190, 320); the expected frames
        // below are worked out from these numbers.
        anchor = View::create({150, 300, 80, 40});
        root->view()->addSubview(anchor);
    }
    std::shared_ptr<ViewController> popover(unsigned directions, Size size = {200, 150}) {
        auto controller = ViewController::create();
        // The style has to come before the presentation controller is fetched: a controller with
        // another style, such as FormSheet, has none, and the calls below would go through an
        // empty pointer.
        controller->setModalPresentationStyle(ModalPresentationStyle::Popover);
        controller->setPreferredContentSize(size);
        auto presentation = controller->popoverPresentationController();
        presentation->setSourceView(anchor);
        // In the anchor's own coordinates, so its bounds stand for the whole anchor.
        presentation->setSourceRect(anchor->bounds());
        presentation->setPermittedArrowDirections(directions);
        presentation->setDelegate(delegate);
        return controller;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<View> anchor;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(PopoverTest, ItGoesBesideTheAnchorOnTheFirstPermittedSideWithRoom) {
    const double arrow = PopoverPresentationController::kArrowLength;
    // The arrow points at the anchor, so the popover lies on the opposite side: Up means below it.
    // Below, a width of 200 centred on 190 starts at x 90, and y is the anchor's bottom, 340, plus
    // the arrow. Beside it, a height of 150 centred on 320 starts at y 245. The 400 high popover
    // doesn't fit above, so it is cut to what lies between a margin of 10 and the arrow's tip at
    // 300.
    const struct {
        const char* name;
        unsigned directions;
        Size size;
        PopoverArrowDirection arrow;
        Rect frame;
    } cases[] = {
        {"below", PopoverArrowDirectionAny, {200, 150}, PopoverArrowDirectionUp, {90, 340 + arrow, 200, 150}},
        {"above", PopoverArrowDirectionDown, {200, 150}, PopoverArrowDirectionDown, {90, 300 - arrow - 150, 200, 150}},
        {"right, moved inside", PopoverArrowDirectionLeft, {100, 150}, PopoverArrowDirectionLeft,
         {230 + arrow, 245, 100, 150}},
        {"left when the right has no room", PopoverArrowDirectionLeft | PopoverArrowDirectionRight, {125, 150},
         PopoverArrowDirectionRight, {150 - arrow - 125, 245, 125, 150}},
        {"the roomiest side, shrunk", PopoverArrowDirectionDown | PopoverArrowDirectionLeft, {320, 400},
         PopoverArrowDirectionDown, {30, 10, 320, 300 - arrow - 10}},
    };
    for (const auto& c : cases) {
        auto controller = popover(c.directions, c.size);
        root->presentViewController(controller, false);
        EXPECT_EQ(controller->view()->frame(), c.frame) << c.name;
        EXPECT_EQ(controller->popoverPresentationController()->arrowDirection(), c.arrow) << c.name;
        EXPECT_EQ(controller->view()->window(), window) << c.name;
        EXPECT_EQ(root->view()->window(), window) << c.name;  // the presenter stays
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(PopoverTest, InACompactWidthOnlyTheDelegateKeepsItAPopover) {
    // Stops the test in a wider window, where the delegate's answer would prove nothing about
    // adapting.
    ASSERT_EQ(window->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Compact);
    auto kept = popover(PopoverArrowDirectionAny);
    root->presentViewController(kept, false);
    EXPECT_EQ(kept->view()->frame().size, (Size{200, 150}));
    root->dismissViewControllerAnimated(false);

    delegate->adaptive = ModalPresentationStyle::FullScreen;
    auto adapted = popover(PopoverArrowDirectionAny);
    root->presentViewController(adapted, false);
    EXPECT_EQ(adapted->view()->frame(), window->bounds());
    root->dismissViewControllerAnimated(false);

    auto plain = ViewController::create();
    plain->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    EXPECT_FALSE(plain->popoverPresentationController());
}

TEST_F(PopoverTest, ATouchOutsideDismissesAndTellsTheDelegateADismissalByCodeDoesNot) {
    TouchSimulator touches(window);
    auto controller = popover(PopoverArrowDirectionAny);
    root->presentViewController(controller, false);
    touches.tap(controller->view()->frame().center());  // inside: stays
    EXPECT_EQ(root->presentedViewController(), controller);
    // A refusal keeps the popover up, and the same touch closes it once the delegate allows it.
    delegate->allow = false;
    touches.tap({20, 40});
    EXPECT_EQ(root->presentedViewController(), controller);
    delegate->allow = true;
    touches.tap({20, 40});
    EXPECT_FALSE(root->presentedViewController());
    // Neither the touch inside nor the refused one was counted.
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(window->subviews().size(), 1u);  // the cover went with it

    root->presentViewController(controller, false);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(delegate->dismissed, 1);
    // With the popover already gone, this touch finds nothing to dismiss and the count stays at 1.
    touches.tap({20, 40});
    EXPECT_EQ(delegate->dismissed, 1);
}

TEST_F(PopoverTest, MovingTheSourceWhileShownPlacesItAgainAndABarItemAnchorsIt) {
    auto controller = popover(PopoverArrowDirectionUp);
    root->presentViewController(controller, false);
    // The source now reaches from the anchor's top at 300 down by 100, so the popover's top moves
    // from 340 to 400 plus the arrow without being presented again.
    controller->popoverPresentationController()->setSourceRect({0, 0, 80, 100});
    EXPECT_EQ(controller->view()->frame().y(), 400 + PopoverPresentationController::kArrowLength);
    root->dismissViewControllerAnimated(false);

    auto bar = NavigationBar::create({0, 20, 375, NavigationBar::kHeight});
    auto item = NavigationItem::create("Bar");
    auto button = BarButtonItem::create("Pick", BarButtonItemStyle::Plain);
    item->setRightBarButtonItem(button);
    bar->pushNavigationItem(item, false);
    root->view()->addSubview(bar);
    // Gives the bar's button its place before the popover is set beside it.
    window->layoutIfNeeded();
    auto fromItem = ViewController::create();
    fromItem->setModalPresentationStyle(ModalPresentationStyle::Popover);
    fromItem->setPreferredContentSize({200, 150});
    fromItem->popoverPresentationController()->setBarButtonItem(button);
    fromItem->popoverPresentationController()->setDelegate(delegate);
    root->presentViewController(fromItem, false);
    // The button's bounds are converted out of the bar so that they can be compared with the
    // popover's frame.
    Rect shown = bar->buttonForItem(button.get())->convertRectToView(bar->buttonForItem(button.get())->bounds(), nullptr);
    EXPECT_EQ(fromItem->view()->frame().y(), shown.maxY() + PopoverPresentationController::kArrowLength);
    EXPECT_EQ(fromItem->popoverPresentationController()->arrowDirection(), PopoverArrowDirectionUp);
}

}  // namespace
