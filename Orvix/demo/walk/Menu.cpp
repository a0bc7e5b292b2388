#include "Walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Menu/TovMenuCollectionViewController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The bar's menu button, tapped: it opens the menu over the viewer, or closes it.
bool Walk::tapMenuButton() {
    const auto& app = _delegate->orvixAppController();
    const auto& navigation = app->orvixMainNavigationController();
    const auto& items = app->mainNavigationItemController();
    // The menu's button leads the bar's right-hand items in every navigation state.
    const auto& item = items ? items->navigationItem() : nullptr;
    if (!navigation || !item || item->rightBarButtonItems().empty()) return false;
    return tapItem(navigation->navigationBar(), item->rightBarButtonItems().front());
}

// The panel on display: the submenu while there is one, else the main panel.
std::shared_ptr<TovMenuCollectionViewController> Walk::menuPanel() const {
    const auto& menu = _delegate->orvixAppController()->orvixMenuViewController();
    if (menu->subMenuCollectionViewController() && menu->subMenuCollectionViewController()->parentViewController())
        return menu->subMenuCollectionViewController();
    return menu->menuCollectionViewController();
}

// A tap on the panel's nth tile of that tag, scrolled into sight first as a finger would scroll it.
bool Walk::tapTile(std::int64_t tag, std::size_t nth) {
    layout();
    auto shown = menuPanel();
    if (!shown) return false;
    const auto& sections = shown->menuItems();
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (std::size_t r = 0; r < sections[s].size(); ++r) {
            if (sections[s][r]->tag() != tag || nth-- != 0) continue;
            const auto path = ui::IndexPath::forRow(static_cast<long>(r), static_cast<long>(s));
            auto collection = shown->collectionView();
            collection->scrollToItemAtIndexPath(path, ui::CollectionViewScrollPosition::CenteredVertically, false);
            collection->layoutIfNeeded();
            auto cell = collection->cellForItemAtIndexPath(path);
            if (!cell) break;
            _touches->tapView(cell);
            return true;
        }
    std::fprintf(stderr, "orvix-demo: the menu has no tile %lld on display\n", static_cast<long long>(tag));
    return false;
}

bool Walk::openMenu() {
    const auto& menu = _delegate->orvixAppController()->orvixMenuViewController();
    if (!base::RunLoop::main().runUntil([&] { return menu->isAppStatusReady(); }, kBound) || !tapMenuButton() ||
        !base::RunLoop::main().runUntil([&] { return menu->isVisible() && menuPanel() && menu->view()->window(); },
                                        kBound)) {
        std::fputs("orvix-demo: the menu did not open\n", stderr);
        return false;
    }
    layout();
    return true;
}

// The menu over the viewer, its presets with one chosen, then the image-exchange form of its "Share Study".
int Walk::walkMenu() {
    const auto& app = _delegate->orvixAppController();
    const auto& menu = app->orvixMenuViewController();
    if (!openMenu() || !picture("orvix-menu")) return 1;
    if (!tapTile(TovMenuTagPresets) ||
        !base::RunLoop::main().runUntil(
            [&] { return menu->subMenuCollectionViewController() && menuPanel() == menu->subMenuCollectionViewController(); },
            kBound)) {
        std::fputs("orvix-demo: the presets did not open\n", stderr);
        return 1;
    }
    if (!picture("orvix-menu-presets")) return 1;
    // Another preset: the tile is selected and the view gets a picture in its window.
    auto content = firstContent();
    auto view = content ? content->serverRenderedView() : nullptr;
    auto pictures = std::make_shared<Pictures>();
    if (view) view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
    const auto sub = menu->subMenuCollectionViewController();
    if (sub->menuItems().size() < 2 || sub->menuItems()[1].size() < 3 || !tapTile(TovMenuTagPresets, 2) ||
        !base::RunLoop::main().runUntil([&] { return sub->menuItems()[1][2]->selected() && pictures->count > 0; },
                                        kBound)) {
        std::fputs("orvix-demo: the chosen preset did not reach the picture\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: chose the preset \"%s\"\n", sub->menuItems()[1][2]->title().c_str());
    // The first preset again, so that the walk's later pictures show the series as it opened.
    pictures->count = 0;
    if (!tapTile(TovMenuTagPresets, 0) ||
        !base::RunLoop::main().runUntil([&] { return sub->menuItems()[1][0]->selected() && pictures->count > 0; },
                                        kBound)) {
        std::fputs("orvix-demo: the first preset did not come back\n", stderr);
        return 1;
    }
    if (!tapMenuButton() || !base::RunLoop::main().runUntil([&] { return !menu->isVisible(); }, kBound)) {
        std::fputs("orvix-demo: the menu did not close\n", stderr);
        return 1;
    }
    if (!openMenu() || !tapTile(TovMenuTagShareStudy)) return 1;
    auto form = waitFor<ImageExchangeFormViewController>("image-exchange form");
    if (!form) return 1;
    base::RunLoop::main().runUntil([&] { return form->view()->layer()->runningAnimations().empty(); }, kBound);
    if (!picture("orvix-share-study")) return 1;
    auto bar = form->topNavigationBar();
    if (!bar || !bar->topItem() || !tapItem(bar, bar->topItem()->rightBarButtonItem()) ||
        !base::RunLoop::main().runUntil([&] { return !form->presentingViewController(); }, kBound)) {
        std::fputs("orvix-demo: the image-exchange form's \"Done\" did not close it\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: the menu showed its tiles, the presets and the image-exchange form\n");
    return 0;
}

}  // namespace demo
