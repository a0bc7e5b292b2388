/*
 * Drives the study browser as a user would: it sends a search, taps one study in the resulting
 * list and waits for that study's content. Results arrive in later passes of the main run loop, so
 * each step waits on a condition up to a bound before the next one relies on it. A missing
 * controller, a failed picture or an unmet search or content wait ends the stage with 1. Otherwise
 * the result is that of openSeries, which gets the content controller the tap brought up.
 */
#include "Walk.h"

#include <cstdio>
#include <optional>
#include <string>

#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The study browser: a search for "Doe*" (as the search panel sends it), the list, then one study's content
// with its thumbnails.
int Walk::browse() {
    const auto& app = _delegate->orvixAppController();
    const auto& workflow = app->studyBrowserWorkflowController();
    if (!workflow) return 1;
    const auto& browser = workflow->studyBrowserViewController();
    const auto list = workflow->studyListDataSource();
    app->loadSearchResultsWithParameterDictionary({{"PatientName", "Doe*"}});
    if (!base::RunLoop::main().runUntil([&] { return list->countForSection(1) > 0 && browser->isVisible(); }, kBound)) {
        std::fprintf(stderr, "orvix-demo: the search found nothing\n");
        return 1;
    }
    // The browser's slide in ends before its picture.
    base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); }, kBound);
    if (!picture("orvix-study-list")) return 1;

    std::optional<ui::IndexPath> chosen;
    // Stops at the first match, so with matches in rows 1 and 3 row 1 is chosen. A study without a
    // description counts as empty text and cannot match.
    for (long row = 0; row < list->countForSection(1) && !chosen; ++row)
        if (auto item = list->objectAtIndexPath(ui::IndexPath{1, row}))
            if (item->getStudyViewModel()->studyDescription().value_or("").find("CHEST ABDOMEN") != std::string::npos)
                chosen = ui::IndexPath{1, row};
    auto table = browser->tableView();
    if (!chosen || !table) return 1;
    layout();
    // The row's rectangle is in the table's coordinates, while the tap is given in the window's.
    _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath(*chosen).center(), _delegate->window().get()));
    const auto& content = browser->studyContentViewController();
    auto& cache = _delegate->thumbnailCache();
    if (!base::RunLoop::main().runUntil([&] { return content->parentViewController() == browser && cache.size() >= 2; },
                                        kBound)) {
        std::fprintf(stderr, "orvix-demo: the study's content did not show\n");
        return 1;
    }
    // The outcome is ignored: a queue still busy at this short limit does not fail the walk.
    base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
    if (!picture("orvix-study-content")) return 1;
    std::printf("orvix-demo: browsed the study list and one study's content\n");
    return openSeries(content, "Axial 1.0 mm");
}

}  // namespace demo
