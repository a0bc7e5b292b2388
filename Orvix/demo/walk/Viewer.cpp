/*
 * Opens a series from the study browser by touch and pictures the viewer that follows. openSeries
 * finds and taps the row, waits for the viewer and returns the result of viewerPictures, so its 0
 * covers both. viewerPictures first waits for an update event from the first cell's view, and only
 * then looks at the notice, the plain viewer and the popover, in that order, because the notice
 * goes away without a tap.
 */
#include "Walk.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The series of the study's content whose row reads so, tapped: the viewer takes the browser's place.
int Walk::openSeries(const std::shared_ptr<OrvixStudyContentViewController>& content, const std::string& description) {
    auto table = content->tableView();
    table->layoutIfNeeded();
    std::optional<ui::IndexPath> row;
    // A row's label is read from its cell, so each row is scrolled into view first. The loops stop
    // at the first match, which leaves that row in view for the tap below.
    for (long section = 0; section < table->numberOfSections() && !row; ++section)
        for (long r = 0; r < table->numberOfRowsInSection(section) && !row; ++r) {
            table->scrollToRowAtIndexPath({section, r}, ui::TableViewScrollPosition::Top, false);
            auto cell = std::dynamic_pointer_cast<OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath({section, r}));
            if (cell && cell->descriptionLabel()->text().find(description) != std::string::npos) row = ui::IndexPath{section, r};
        }
    if (!row) {
        std::fprintf(stderr, "orvix-demo: the study has no series \"%s\"\n", description.c_str());
        return 1;
    }
    layout();
    _touches->tapView(table->cellForRowAtIndexPath(*row));
    // A layout view may exist before it is on screen, so it must also have a window.
    if (!base::RunLoop::main().runUntil([&] { return layoutView() && layoutView()->view()->window(); }, kBound)) {
        std::fprintf(stderr, "orvix-demo: the viewer did not open\n");
        return 1;
    }
    std::printf("orvix-demo: opened the series \"%s\" in the viewer\n", description.c_str());
    return viewerPictures();
}

// The viewer with the notice of the series' stacks over its first picture, then without it, then with the
// image-quality popover opened as the menu opens it (WorkflowActionShowImageQuality) and closed by a tap beside it.
int Walk::viewerPictures() {
    const auto& app = _delegate->orvixAppController();
    const auto& viewer = app->imagingViewController();
    // Looked up afresh at each call, with null for any link of the chain that is not there yet, so
    // it can be polled while the viewer is still being built.
    auto firstView = [&]() -> std::shared_ptr<ServerRenderedView> {
        auto layout = layoutView();
        auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
        auto content = cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
        return content ? content->serverRenderedView() : nullptr;
    };
    auto pictures = std::make_shared<Pictures>();
    std::shared_ptr<ServerRenderedView> watched;
    // Needs at least two polls once a view is there. For example, poll 1 finds no view; poll 2
    // finds one, subscribes, asks for a refresh and returns false; poll 3 sees a count of 1 and
    // returns true. Remembering the watched view keeps later polls from subscribing to it again.
    auto shown = [&] {
        auto view = firstView();
        if (!view || selectedStack().empty()) return false;
        if (view != watched) {
            watched = view;
            view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
            view->refresh();  // its picture may have come before the watch began
            return false;
        }
        return pictures->count > 0;
    };
    if (!base::RunLoop::main().runUntil(shown, kBound)) {
        std::fputs("orvix-demo: the viewer showed no picture of the series\n", stderr);
        return 1;
    }
    if (viewer->textViewController() && !picture("orvix-image-stacks")) return 1;
    // Asked again after the picture, so a notice that left while it was being taken fails the walk
    // just like one that never came.
    if (!viewer->textViewController()) {
        std::fputs("orvix-demo: the notice of the series' stacks was not on display\n", stderr);
        return 1;
    }
    if (!base::RunLoop::main().runUntil([&] { return !viewer->textViewController(); }, kBound) || !picture("orvix-viewer"))
        return 1;
    app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowImageQuality)}});
    const auto panel = viewer->featuresManager()->imageQualityViewController();
    // Checked without a wait: the action has to present the popover before performAction returns.
    if (!panel || !panel->presentingViewController()) {
        std::fputs("orvix-demo: the image-quality popover did not open\n", stderr);
        return 1;
    }
    if (!picture("orvix-image-quality")) return 1;
    // Near the bottom left corner, as y grows downwards: in a window 768 high the tap is at (8,
    // 760). The popover must not reach that point.
    _touches->tap({8, _delegate->window()->bounds().height() - 8});  // beside the popover: the user closes it
    if (!base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kBound)) {
        std::fputs("orvix-demo: the image-quality popover did not close\n", stderr);
        return 1;
    }
    std::printf("orvix-demo: the viewer showed the series, the notice of its stacks and the image-quality popover\n");
    return 0;
}

}  // namespace demo
