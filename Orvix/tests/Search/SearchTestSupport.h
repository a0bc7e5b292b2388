/*
 * Builds a search workflow for each test and lets the test play the server. A request made by the
 * workflow or its screens lands in a map by kind, and an answer helper later hands a result to the
 * newest requester of that kind, so an answer must follow the request it is for. Screens reach the
 * test through the shell, which is the workflow's delegate and also collects the actions sent to
 * it. The repository list is a process-wide singleton, so it is emptied on both sides of each
 * test.
 */
#pragma once
// What the search screen tests share: the server screens' fixture (shipped bundle, brand style, a key window whose
// root presents what the workflow controller hands the shell), with the three requests the search screens make
// (modality list 0, unbounded-search rules 1, repositories 3) recorded instead of sent; the test answers them.
#include <map>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityOption.h"
#include "Orvix/Models/Repository.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Search/OrvixSearchWorkflowController.h"
#include "ServerScreens/ScreenTestSupport.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

namespace searchtest {

// Derived fixtures get a workflow that is already wired to the shell but has shown nothing yet; a
// test calls showPanel or asks the workflow for its panel.
class SearchScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (auto kind : {orvix::OrvixOperation::ModalityList, orvix::OrvixOperation::SearchCriteria, orvix::OrvixOperation::RepositoryList}) {
            // The registration in force is read before it is replaced, since TearDown needs it to
            // put the real step and slot back.
            saved[kind] = orvix::OrvixOperationService::registrationOfKind(kind);
            // The recorder keeps the requester and produces no result, so an operation stays
            // pending until the test answers it.
            orvix::OrvixOperationService::registerKind(kind, [this, kind](orvix::OrvixOperationService::Request& request) {
                requests[kind].push_back(request.requester());
            });
        }
        orvix::RepositoryList::singleton()->resetList();
        // Created after the recorders are in place, so that a request made as early as the
        // workflow's construction would be recorded too.
        workflow = orvix::OrvixSearchWorkflowController::create();
        workflow->setDelegate(shell);
    }
    void TearDown() override {
        // The workflow goes first, while the recorders are still registered, so nothing it does on
        // its way out can reach the restored operations.
        workflow.reset();
        for (auto& [kind, registration] : saved)
            if (registration) orvix::OrvixOperationService::registerKind(kind, registration->step, registration->slot);
        orvix::RepositoryList::singleton()->resetList();
        ScreenTest::TearDown();
    }

    // The configuration's visible fields; none: the entry absent.
    void configureFields(std::optional<std::vector<std::string>> fields) {
        auto configuration = orvix::StudyBrowserConfiguration::create();
        configuration->setSearchFieldsVisiblity(std::move(fields));
        workflow->setStudyBrowserConfiguration(configuration);
    }
    // The panel on screen, as the app controller shows it.
    std::shared_ptr<orvix::OrvixSearchPanelViewController> showPanel() {
        workflow->showSearch();
        auto panel = shell->presented<orvix::OrvixSearchPanelViewController>();
        EXPECT_TRUE(panel);
        return panel;
    }
    void answerRepositories(std::initializer_list<std::pair<const char*, bool>> entries) {
        std::vector<orvix::Repository::Ref> list;
        for (const auto& [name, enabled] : entries) list.push_back(orvix::Repository::create(name, enabled));
        // Without this check back() on an empty vector would be undefined behaviour. A fatal
        // failure here only returns from the helper, not from the test that called it.
        ASSERT_FALSE(requests[orvix::OrvixOperation::RepositoryList].empty());
        requests[orvix::OrvixOperation::RepositoryList].back()->processOperationResult(
            {{orvix::RepositoryListResultKey, base::Array(list.begin(), list.end())}});
    }
    void answerModalities(std::initializer_list<std::pair<const char*, bool>> entries) {
        std::vector<orvix::ModalityOption::Ref> list;
        for (const auto& [code, enabled] : entries) list.push_back(orvix::ModalityOption::create(std::string(code), enabled));
        ASSERT_FALSE(requests[orvix::OrvixOperation::ModalityList].empty());
        requests[orvix::OrvixOperation::ModalityList].back()->processOperationResult(
            {{orvix::SupportedModalitiesResultKey, base::Array(list.begin(), list.end())}});
    }
    void setRules(bool allow, bool warn) {
        // Sets the rules directly on the workflow's defaults, without an answer to the recorded
        // rules request.
        workflow->searchCriteriaDefaults()->setAllowUnboundedSearch(allow);
        workflow->searchCriteriaDefaults()->setWarnOnUnboundedSearch(warn);
    }
    static std::vector<std::string> segmentTitles(const ui::SegmentedControl& control) {
        std::vector<std::string> titles;
        for (long i = 0; i < control.numberOfSegments(); ++i) titles.push_back(control.titleForSegmentAtIndex(i));
        return titles;
    }
    void tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        // Declaring the toolbar overload below hides the inherited tapItem, so the navigation bar
        // version is forwarded here to keep both callable.
        ScreenTest::tapItem(bar, item);
    }
    void tapItem(const std::shared_ptr<ui::Toolbar>& toolbar, const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(toolbar && item);
        // Layout runs before the button is looked up and tapped, so that the tap uses current
        // positions.
        window->layoutIfNeeded();
        auto button = toolbar->buttonForItem(item.get());
        ASSERT_TRUE(button) << item->title();
        touches->tapView(button);
    }
    void tapPanelSearch(const std::shared_ptr<orvix::OrvixSearchPanelViewController>& panel) {
        tapItem(panel->topNavigationBar(), panel->topRightItem());
    }
    // The action-10 dictionaries the shell received, as their queries.
    std::vector<base::Dictionary> searchesSent() const {
        std::vector<base::Dictionary> queries;
        for (const auto& action : shell->actions) {
            // An action with no integer type reads as -1 and is skipped like one of another type.
            if (action[orvix::WorkflowActionTypeKey].integerValue(-1) != 10) continue;
            auto parameters = action[orvix::SearchParametersActionKey].objectAs<orvix::SearchParameters>();
            // A search action without parameters still yields an entry, marked as missing, so the
            // number of queries equals the number of searches sent.
            queries.push_back(parameters ? parameters->parameterDictionary() : base::Dictionary{{"missing", true}});
        }
        return queries;
    }

    orvix::OrvixSearchWorkflowController::Ref workflow;
    // Holds shared pointers, so a requester stays alive here until the fixture is destroyed, even
    // if its screen is gone.
    std::map<orvix::OrvixOperation, std::vector<std::shared_ptr<orvix::OrvixOperationServiceClientProtocol>>> requests;
    std::map<orvix::OrvixOperation, std::optional<orvix::OrvixOperationService::Registration>> saved;
};

}  // namespace searchtest
