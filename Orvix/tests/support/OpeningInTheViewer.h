#pragma once
// Opening a catalogue study's series in the viewer the way a person does: a search lists the studies in the
// study browser, a tap on the study shows its content, a tap on the series' row opens it. For tests of the whole
// application after sign-in (support/RunningApplication.h).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

namespace orvixtest {

inline constexpr double kOpeningPatience = 30;

// The row scrolled into view and tapped with a finger.
inline void tapTableRow(const std::shared_ptr<ui::Window>& window, const std::shared_ptr<ui::TableView>& table,
                        const ui::IndexPath& row) {
    ASSERT_TRUE(table);
    table->scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Top, false);
    window->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(row);
    ASSERT_TRUE(cell);
    ui::TouchSimulator(window).tapView(cell);
}

// The row of the shown study's content whose description holds the text, tapped.
inline void tapStudyContentRow(orvix::OrvixAppController& app, const std::shared_ptr<ui::Window>& window,
                               const std::string& description) {
    const auto& browser = app.studyBrowserWorkflowController()->studyBrowserViewController();
    const auto& content = browser->studyContentViewController();
    std::optional<ui::IndexPath> series;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            if (content->parentViewController() != browser) return false;
            auto table = content->tableView();
            table->layoutIfNeeded();
            for (long section = 0; section < table->numberOfSections() && !series; ++section)
                for (long row = 0; row < table->numberOfRowsInSection(section) && !series; ++row) {
                    auto cell = std::dynamic_pointer_cast<orvix::OrvixStudyContentTableViewCell>(
                        table->cellForRowAtIndexPath({section, row}));
                    if (cell && cell->descriptionLabel()->text().find(description) != std::string::npos)
                        series = ui::IndexPath{section, row};
                }
            return series.has_value();
        },
        kOpeningPatience))
        << "no content row holds " << description;
    ASSERT_NO_FATAL_FAILURE(tapTableRow(window, content->tableView(), *series));
}

// The search panel that comes over the main screen after sign-in, closed with its "Cancel".
inline void closeSearchPanelAfterSignIn(orvix::OrvixAppController& app) {
    std::shared_ptr<orvix::OrvixSearchPanelViewController> panel;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            panel = std::dynamic_pointer_cast<orvix::OrvixSearchPanelViewController>(
                app.orvixMainNavigationController()->presentedViewController());
            return panel != nullptr;
        },
        kOpeningPatience));
    panel->dismissSearchPanelVC(nullptr);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kOpeningPatience));
}

// Jane Doe's studies searched for, the one whose description holds the text tapped in the browser, then its
// series whose description holds the other text. The catalogue's "CHEST ABDOMEN" study holds "Axial 1.0 mm", the
// series of two image stacks.
inline void openStudySeries(orvix::OrvixAppController& app, const std::shared_ptr<ui::Window>& window,
                            const std::string& study = "CHEST ABDOMEN", const std::string& series = "Axial 1.0 mm") {
    const auto& workflow = app.studyBrowserWorkflowController();
    ASSERT_TRUE(workflow);
    const auto& browser = workflow->studyBrowserViewController();
    const auto list = workflow->studyListDataSource();
    app.loadSearchResultsWithParameterDictionary({{"PatientName", "Doe*"}});
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return list->countForSection(1) > 0 && browser->isVisible(); },
                                               kOpeningPatience));
    std::optional<ui::IndexPath> row;
    for (long index = 0; index < list->countForSection(1) && !row; ++index)
        if (auto item = list->objectAtIndexPath(ui::IndexPath{1, index}))
            if (item->getStudyViewModel()->studyDescription().value_or("").find(study) != std::string::npos)
                row = ui::IndexPath{1, index};
    ASSERT_TRUE(row) << "no study holds " << study;
    base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); },
                                   kOpeningPatience);
    ASSERT_NO_FATAL_FAILURE(tapTableRow(window, browser->tableView(), *row));
    ASSERT_NO_FATAL_FAILURE(tapStudyContentRow(app, window, series));
}

}  // namespace orvixtest
