#include "Walk.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "Orvix/Search/OrvixModalitySelectionViewController.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

using namespace zentile;
using namespace orvix;

namespace demo {

namespace {

// No field or label of the screen under the popover sticks out at its sides: what it overlaps, it covers whole
// from side to side.
bool popoverCoversWhatItOverlaps(const std::shared_ptr<ui::View>& screen, const std::shared_ptr<ui::View>& popover) {
    const ui::Rect over = popover->convertRectToView(popover->bounds(), nullptr);
    bool clean = true;
    std::function<void(const std::shared_ptr<ui::View>&)> visit = [&](const std::shared_ptr<ui::View>& view) {
        if (view->isHidden() || view->alpha() <= 0) return;
        if (std::dynamic_pointer_cast<ui::TextField>(view) || std::dynamic_pointer_cast<ui::Label>(view)) {
            const ui::Rect r = view->convertRectToView(view->bounds(), nullptr);
            const bool overlaps = r.minX() < over.maxX() && over.minX() < r.maxX() && r.minY() < over.maxY() &&
                                  over.minY() < r.maxY();
            if (overlaps && (r.minX() < over.minX() || r.maxX() > over.maxX())) {
                std::fprintf(stderr, "orvix-demo: the date popover leaves a sliver of \"%s\" at its side\n",
                             view->identifier().c_str());
                clean = false;
            }
            return;
        }
        for (const auto& subview : view->subviews()) visit(subview);
    };
    visit(screen);
    return clean;
}

}  // namespace

// The search panel, its date range with the picker open, the modality screen and a search with nothing typed;
// then the panel closed.
int Walk::walkSearch(const std::shared_ptr<OrvixSearchPanelViewController>& panel) {
    if (!picture("orvix-search-panel")) return 1;
    layout();
    _touches->tapView(panel->dateConfigurationButton());
    auto range = panel->dateRangeViewController();
    layout();
    if (panel->dateSearchMode() != 1 || !range->startDateButton()) return 1;
    _touches->tapView(range->startDateButton());
    auto picker = std::dynamic_pointer_cast<OrvixSearchDatePickerViewController>(panel->presentedViewController());
    if (!picker) {
        std::fprintf(stderr, "orvix-demo: the date picker did not open\n");
        return 1;
    }
    if (!popoverCoversWhatItOverlaps(panel->view(), picker->view())) return 1;
    if (!picture("orvix-search-date-range")) return 1;
    if (!tapItem(picker->navigationBar(), picker->navigationBar()->topItem()->rightBarButtonItem())) return 1;
    _touches->tapView(panel->dateConfigurationButton());
    // The server's modality list (asked for when the panel was made, with no options saved yet) first.
    const auto& modalityList = _delegate->orvixAppController()->searchWorkflowController()->modalityListDataSource()->modalityList();
    if (!base::RunLoop::main().runUntil([&] { return modalityList->count() > 0; }, kBound))
        std::fprintf(stderr, "orvix-demo: the server's modality list did not arrive\n");
    layout();
    _touches->tapView(panel->modalityConfigurationButton());
    auto modalities = waitFor<OrvixModalitySelectionViewController>("modality screen");
    if (!modalities) return 1;
    if (!picture("orvix-search-modalities")) return 1;
    if (!tapItem(modalities->topNavigationBar(), modalities->topRightItem())) return 1;
    if (!waitFor<OrvixSearchPanelViewController>("search panel again")) return 1;
    // "Search" with nothing typed: the server's rules decide.
    if (!tapItem(panel->topNavigationBar(), panel->topRightItem())) return 1;
    auto alert = waitFor<ui::AlertController>("search alert");
    if (!alert) return 1;
    std::printf("orvix-demo: search with nothing typed: %s\n", alert->message().value_or("").c_str());
    alert->tapAction(0);
    std::printf("orvix-demo: search panel walked\n");
    // The panel closed with its "Cancel", the layout after sign-in shows.
    if (!tapItem(panel->topNavigationBar(), panel->topNavigationBar()->topItem()->leftBarButtonItem()) ||
        !base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kBound)) {
        std::fprintf(stderr, "orvix-demo: the search panel did not close\n");
        return 1;
    }
    return 0;
}

}  // namespace demo
