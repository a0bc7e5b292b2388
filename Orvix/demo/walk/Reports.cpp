/*
 * Walks the study browser's report rows by touch, and returns 0 only when each page was shown,
 * pictured and left again. Its steps are local lambdas that build on each other: contentShows
 * tells openStudy whether there is anything to do and later whether its tap worked, while report
 * chains tapRow, a wait for the pushed page, the picture and the way back. What passes from one
 * step to the next is the state of the screen, so each must leave the browser visible and at rest.
 * The waits written here end at kBound, and the first step that fails ends the walk with 1.
 */
#include "Walk.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The study browser opened again from the bar over the viewer: in the CT study's content the referral letter's
// PDF and the radiology report's text, then, back in the list, the MR study's RIS report page, each opened by a
// tap on its row, pictured once drawn, and closed with the bar's "Done" back to the browser.
int Walk::walkReports() {
    const auto& app = _delegate->orvixAppController();
    const auto& workflow = app->studyBrowserWorkflowController();
    const auto& navigation = app->orvixMainNavigationController();
    const auto& items = app->mainNavigationItemController();
    if (!workflow || !navigation || !items) return 1;
    const auto& browser = workflow->studyBrowserViewController();
    const auto& content = browser->studyContentViewController();
    const auto list = workflow->studyListDataSource();
    // Waits for the view's own layer to finish its animations, then lays out so that the next tap
    // meets final frames. The outcome of the wait is dropped on purpose of the flow: running into
    // kBound is no failure here, the walk just goes on.
    auto settled = [&](const std::shared_ptr<ui::View>& view) {
        base::RunLoop::main().runUntil([&] { return view->layer()->runningAnimations().empty(); }, kBound);
        layout();
    };
    // The content controller can hold a study while it is off display, so its parent is checked
    // along with the study. A study without a description counts as an empty text and so matches
    // no name searched for here.
    auto contentShows = [&](const std::string& study) {
        const auto manager = content->studyContentManager();
        return content->parentViewController() == browser && manager && manager->study() &&
               manager->study()->getStudyViewModel()->studyDescription().value_or("").find(study) != std::string::npos;
    };
    // The study's row in the browser's list, tapped, unless its content is on display already.
    auto openStudy = [&](const std::string& study) {
        if (contentShows(study)) return true;
        // Another study's content stands in place of the list, as the CT study's does when the MR
        // study is asked for; the left item of its bar leads back.
        if (content->parentViewController() == browser &&
            !tapItem(content->navigationBar(), content->navigationBar()->topItem()->leftBarButtonItem()))
            return false;
        // True at once if the content was not on display; otherwise the list's rows are touched
        // only after the content has left the browser.
        if (!base::RunLoop::main().runUntil([&] { return content->parentViewController() != browser; }, kBound))
            return false;
        auto table = browser->tableView();
        std::optional<ui::IndexPath> chosen;
        // The sections come from the table and the rows from its data source, so the paths found
        // here hold only while the two agree. The first match ends both loops, and a path without
        // an item is passed over.
        for (long section = 0; section < table->numberOfSections() && !chosen; ++section)
            for (long row = 0; row < list->countForSection(section) && !chosen; ++row)
                if (auto item = list->objectAtIndexPath(ui::IndexPath{section, row}))
                    if (item->getStudyViewModel()->studyDescription().value_or("").find(study) != std::string::npos)
                        chosen = ui::IndexPath{section, row};
        if (!chosen) return false;
        // Scrolled without animation and laid out before the cell is fetched, so that the tap
        // lands on the row where it finally stands.
        table->scrollToRowAtIndexPath(*chosen, ui::TableViewScrollPosition::Middle, false);
        layout();
        _touches->tapView(table->cellForRowAtIndexPath(*chosen));
        if (!base::RunLoop::main().runUntil([&] { return contentShows(study); }, kBound)) return false;
        settled(browser->view());
        return true;
    };
    // The content's row whose description reads so, tapped.
    auto tapRow = [&](const std::string& description) {
        // The descriptions are read from the cells' labels rather than from a model, so each row
        // is scrolled into view before its cell is asked for. Cells of another class are skipped,
        // and the first match is tapped. A true result means only that the tap was made; report
        // does the waiting.
        auto table = content->tableView();
        table->layoutIfNeeded();
        for (long section = 0; section < table->numberOfSections(); ++section)
            for (long r = 0; r < table->numberOfRowsInSection(section); ++r) {
                table->scrollToRowAtIndexPath({section, r}, ui::TableViewScrollPosition::Middle, false);
                auto cell = std::dynamic_pointer_cast<OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath({section, r}));
                if (!cell || cell->descriptionLabel()->text().find(description) == std::string::npos) continue;
                layout();
                _touches->tapView(cell);
                return true;
            }
        std::fprintf(stderr, "orvix-demo: the study has no row \"%s\"\n", description.c_str());
        return false;
    };
    // The page pushed for the row, pictured once drawn, then "Done" back to the browser.
    auto report = [&](const std::string& description, const std::string& name, auto drawn) {
        if (!tapRow(description)) return false;
        std::shared_ptr<ui::ViewController> page;
        if (!base::RunLoop::main().runUntil(
                [&] {
                    // Assigned anew at each poll, so after the wait it holds the very page that
                    // passed. The comparison comes first: drawn is never asked about the main
                    // screen, which is still on top until the push.
                    page = navigation->topViewController();
                    return page != app->orvixMainViewController() && drawn(page);
                },
                kBound)) {
            std::fprintf(stderr, "orvix-demo: the page of \"%s\" did not show\n", description.c_str());
            return false;
        }
        settled(navigation->view());
        // A page that shows its failure is pictured all the same, but the walk fails.
        auto web = std::dynamic_pointer_cast<WebViewController>(page);
        // Read before "Done" takes the page away. For a text page the cast gives null and the
        // failure stays empty.
        const auto failure = web && web->webView() ? web->webView()->failure() : std::nullopt;
        if (!picture(name)) return false;
        if (failure) {
            std::fprintf(stderr, "orvix-demo: the page of \"%s\" failed: %s\n", description.c_str(), failure->c_str());
            return false;
        }
        auto back = navigation->navigationBar()->backButton();
        if (!back) return false;
        _touches->tapView(back);
        // Both are needed: the main screen on top again, and the browser still open over it for
        // the next row.
        if (!base::RunLoop::main().runUntil(
                [&] { return navigation->topViewController() == app->orvixMainViewController() && browser->isVisible(); },
                kBound)) {
            std::fprintf(stderr, "orvix-demo: \"Done\" did not go back from \"%s\" to the browser\n", description.c_str());
            return false;
        }
        settled(navigation->view());
        return true;
    };
    // Not loading is also true of a view that has not begun, hence the test for an address beside
    // it.
    auto webPage = [](const std::shared_ptr<ui::ViewController>& page) {
        auto web = std::dynamic_pointer_cast<WebViewController>(page);
        auto view = web ? web->webView() : nullptr;
        return view && view->currentAddress() && !view->isLoading();
    };
    // A report with an empty text never counts as drawn, and report then gives up at kBound.
    auto textPage = [](const std::shared_ptr<ui::ViewController>& page) {
        auto text = std::dynamic_pointer_cast<TextViewController>(page);
        return text && text->isViewLoaded() && !text->textToDisplay().empty();
    };

    // The same bar item opens and closes the browser, so it is tapped only if the browser is
    // hidden; a tap on an open one would close it.
    if (!browser->isVisible()) {
        if (items->navigationItem()->leftBarButtonItems().empty() ||
            !tapItem(navigation->navigationBar(), items->navigationItem()->leftBarButtonItems().front()) ||
            !base::RunLoop::main().runUntil([&] { return browser->isVisible(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: the study browser did not open from the bar (bar %s)\n",
                         items->enabled() ? "enabled" : "disabled");
            return 1;
        }
        settled(browser->view());
    }
    // One call serves the next two reports, since closing a page leaves the browser on the same
    // content.
    if (!openStudy("CHEST ABDOMEN")) {
        std::fputs("orvix-demo: the CT study's content did not show\n", stderr);
        return 1;
    }
    if (!report("Referral letter", "orvix-report-pdf", webPage)) return 1;
    if (!report("Radiology report", "orvix-report-text", textPage)) return 1;
    if (!openStudy("MR HEAD")) {
        std::fputs("orvix-demo: the MR study's content did not show\n", stderr);
        return 1;
    }
    if (!report("RIS Report", "orvix-report-ris", webPage)) return 1;
    // The browser closed from the bar again: the viewer is back as it was.
    if (!tapItem(navigation->navigationBar(), items->navigationItem()->leftBarButtonItems().front()) ||
        !base::RunLoop::main().runUntil([&] { return !browser->isVisible(); }, kBound)) {
        std::fputs("orvix-demo: the study browser did not close from the bar\n", stderr);
        return 1;
    }
    // Lets the closing animation end, so that whatever follows starts from a viewer at rest.
    settled(browser->view());
    std::printf("orvix-demo: the browser's report rows showed the referral letter, the radiology report and the RIS report\n");
    return 0;
}

}  // namespace demo
