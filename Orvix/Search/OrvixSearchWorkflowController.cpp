/*
 * Makes the search screens when they are asked for, gives them the data sources they share and
 * moves the user between them through the delegate. Screens call back into performAction or
 * dismissPresentedViewController, because prepare sets this controller as their delegate. Each
 * show method then has its own delegate swap the current screen for the next. Shared objects are
 * created by their accessors on first use, so no set-up order is needed among them, but the
 * study-browser configuration has to be set before the panel is first requested.
 */
#include "Orvix/Search/OrvixSearchWorkflowController.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Search/OrvixModalitySelectionViewController.h"
#include "Orvix/Search/OrvixRepositorySelectionViewController.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Search/SearchWorkflowActions.h"

namespace orvix {

namespace {

// Takes the controller as a shared pointer because the screen's delegate is set from one. Without
// that delegate, a screen's actions and dismissal would not come back here.
void prepare(TovPresentedModalViewController& screen, const std::shared_ptr<OrvixSearchWorkflowController>& self) {
    screen.setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen.setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    screen.setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(self));
}

}  // namespace

OrvixSearchWorkflowController::Ref OrvixSearchWorkflowController::create() { return Ref(new OrvixSearchWorkflowController); }

const OrvixModalityListDataSource::Ref& OrvixSearchWorkflowController::modalityListDataSource() {
    if (!_modalityListDataSource) _modalityListDataSource = OrvixModalityListDataSource::create();
    return _modalityListDataSource;
}

const OrvixRepositoryListDataSource::Ref& OrvixSearchWorkflowController::repositoryListDataSource() {
    if (!_repositoryListDataSource) {
        _repositoryListDataSource = OrvixRepositoryListDataSource::create();
        // Runs once, before the reference is first handed out, so no caller gets a data source
        // whose set-up has not been started.
        _repositoryListDataSource->setupRepositoryList();
    }
    return _repositoryListDataSource;
}

const SearchCriteriaDefaults::Ref& OrvixSearchWorkflowController::searchCriteriaDefaults() {
    if (!_searchCriteriaDefaults) _searchCriteriaDefaults = SearchCriteriaDefaults::create();
    return _searchCriteriaDefaults;
}

// Going through the accessor creates the defaults if needed, so the request is made on the same
// object that the panel is given later.
void OrvixSearchWorkflowController::setupSearchWorkflowController() { searchCriteriaDefaults()->getUnboundedSearchFromServer(); }

const std::shared_ptr<OrvixSearchPanelViewController>& OrvixSearchWorkflowController::getSearchPanelViewController() {
    if (!_searchPanelViewController) {
        auto panel = OrvixSearchPanelViewController::create();
        // shared_from_this needs an existing shared owner, which create() provides; the same holds
        // for both selection screens.
        prepare(*panel, std::static_pointer_cast<OrvixSearchWorkflowController>(shared_from_this()));
        panel->setModalityListDataSource(modalityListDataSource());
        panel->setRepositoryListDataSource(repositoryListDataSource());
        panel->setSearchCriteriaDefaults(searchCriteriaDefaults());
        // Read straight from the member and not made on demand, so the panel gets an empty
        // reference when no configuration has been set.
        panel->setStudyBrowserConfiguration(_studyBrowserConfiguration);
        _searchPanelViewController = panel;
    }
    return _searchPanelViewController;
}

// The new screen is not kept here; the caller's pointer owns it. It works on the same modality
// data source as the panel.
std::shared_ptr<OrvixModalitySelectionViewController> OrvixSearchWorkflowController::getModalitySelectionViewController() {
    auto screen = OrvixModalitySelectionViewController::create();
    prepare(*screen, std::static_pointer_cast<OrvixSearchWorkflowController>(shared_from_this()));
    screen->setModalityListDataSource(modalityListDataSource());
    return screen;
}

std::shared_ptr<OrvixRepositorySelectionViewController> OrvixSearchWorkflowController::getRepositorySelectionViewController() {
    auto screen = OrvixRepositorySelectionViewController::create();
    prepare(*screen, std::static_pointer_cast<OrvixSearchWorkflowController>(shared_from_this()));
    screen->setRepositoryListDataSource(repositoryListDataSource());
    return screen;
}

// The panel is requested inside the check, so without a live delegate nothing is presented and no
// panel is created.
void OrvixSearchWorkflowController::showSearch() {
    if (auto target = delegate()) target->dismissCurrentAndPresentViewController(getSearchPanelViewController());
}

void OrvixSearchWorkflowController::showModalitySelectionPanel() {
    if (auto target = delegate()) target->dismissCurrentAndPresentViewController(getModalitySelectionViewController());
}

void OrvixSearchWorkflowController::showRepositorySelectionPanel() {
    if (auto target = delegate()) target->dismissCurrentAndPresentViewController(getRepositorySelectionViewController());
}

void OrvixSearchWorkflowController::dismissPresentedViewController(ui::ViewController& controller) {
    if (auto target = delegate()) target->dismissPresentedViewController(controller);
}

void OrvixSearchWorkflowController::performAction(const base::Dictionary& action) {
    const base::Value& type = action[WorkflowActionTypeKey];
    // A type that is not a number becomes -1, which matches no case and ends in the logged
    // default.
    switch (type.isNumber() ? type.integerValue(-1) : -1) {
        case SearchActionShowSearch: showSearch(); break;
        case SearchActionShowModalitySelection: showModalitySelectionPanel(); break;
        case SearchActionShowRepositorySelection: showRepositorySelectionPanel(); break;
        case SearchActionLoadSearchResults:
            if (auto target = delegate()) target->performAction(action);
            break;
        default: Logger::logInfo("Unhandled action request sent to search workflow controller"); break;
    }
}

}  // namespace orvix
