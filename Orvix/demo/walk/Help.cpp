/*
 * Walks through the help screen by touch: it opens the screen from the menu, pictures it, switches
 * to the light test tab, pictures that, and closes the screen again. Each tap is followed by a
 * wait on the state it should bring about, and the first step that fails ends the walk with 1. The
 * screen and its tabs found at the start are used until the close.
 */
#include "Walk.h"

#include <cstdio>
#include <memory>

#include "Orvix/Help/AmbientLightTestViewController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The help screen from the menu's Help tile, its light test page, and its "Close" back to the viewer.
int Walk::walkHelp() {
    if (!openMenu() || !tapTile(TovMenuTagHelp)) return 1;
    // The help screen: a navigation controller presented over the viewer with the pages' tabs in it.
    std::shared_ptr<ui::NavigationController> screen;
    std::shared_ptr<ui::TabBarController> tabs;
    // Both pointers are looked up afresh on each pass, since another controller may be on top
    // until the help screen is presented. The outcome is read from tabs afterwards, which stays
    // null on a timeout.
    base::RunLoop::main().runUntil(
        [&] {
            screen = std::dynamic_pointer_cast<ui::NavigationController>(_delegate->orvixAppController()->topViewController());
            tabs = screen && !screen->viewControllers().empty()
                       ? std::dynamic_pointer_cast<ui::TabBarController>(screen->viewControllers().front())
                       : nullptr;
            return tabs != nullptr;
        },
        kBound);
    if (!tabs) {
        std::fputs("orvix-demo: the help screen did not show\n", stderr);
        return 1;
    }
    layout();
    // The picture waits for the running animations to end, so that it does not catch the screen
    // halfway; on a timeout it is taken anyway.
    base::RunLoop::main().runUntil([&] { return screen->view()->layer()->runningAnimations().empty(); }, kBound);
    if (!picture("orvix-help")) return 1;
    std::shared_ptr<AmbientLightTestViewController> light;
    for (const auto& page : tabs->viewControllers())
        if (auto found = std::dynamic_pointer_cast<AmbientLightTestViewController>(page)) light = found;
    // The page is found by its type, so its place among the tabs may change. Its tab bar item then
    // leads to the button to tap.
    auto button = light ? tabs->tabBar()->buttonForItem(light->tabBarItem().get()) : nullptr;
    if (!button) {
        std::fputs("orvix-demo: the help screen has no light test\n", stderr);
        return 1;
    }
    layout();
    _touches->tapView(button);
    if (!base::RunLoop::main().runUntil([&] { return tabs->selectedViewController() == light; }, kBound) ||
        !picture("orvix-light-test"))
        return 1;
    // The item comes from the tab controller but is tapped in the navigation controller's bar,
    // which shows the items of the controller it holds. The screen counts as closed once nothing
    // presents it.
    if (!tapItem(screen->navigationBar(), tabs->navigationItem()->rightBarButtonItem()) ||
        !base::RunLoop::main().runUntil([&] { return !screen->presentingViewController(); }, kBound)) {
        std::fputs("orvix-demo: the help screen did not close\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: the help screen showed its pages and the light test\n");
    return 0;
}

}  // namespace demo
