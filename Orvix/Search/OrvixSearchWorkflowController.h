#pragma once
// Ties the search screens together for one session: it owns the modality and repository data sources, the
// search-criteria defaults, the study-browser configuration and the one search panel (made on first request and
// kept, so typed values survive between searches), makes a new modality or archive screen each time one is shown,
// and routes their actions: 4 shows the panel again, 5 and 6 the selection screens, 10 (the search) goes on
// unchanged to the delegate (the app controller), anything else is only logged. The delegate presents and
// dismisses every screen.
//
// The screens hold what they share weakly; this controller keeps it alive. The delegate is held weakly. Main
// thread only.
#include <memory>

#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Search/OrvixModalityListDataSource.h"
#include "Orvix/Search/OrvixRepositoryListDataSource.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Object.h"

namespace orvix {

class OrvixModalitySelectionViewController;
class OrvixRepositorySelectionViewController;
class OrvixSearchPanelViewController;

class OrvixSearchWorkflowController : public base::Object, public TovPresentedViewControllerDelegate {
public:
    using Ref = std::shared_ptr<OrvixSearchWorkflowController>;
    static Ref create();

    std::shared_ptr<OrvixWorkflowControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const StudyBrowserConfiguration::Ref& studyBrowserConfiguration() const { return _studyBrowserConfiguration; }
    // Handed to the panel when it is made; a panel already made keeps the one it got.
    void setStudyBrowserConfiguration(StudyBrowserConfiguration::Ref configuration) {
        _studyBrowserConfiguration = std::move(configuration);
    }
    // Each made when first read.
    const OrvixModalityListDataSource::Ref& modalityListDataSource();
    const OrvixRepositoryListDataSource::Ref& repositoryListDataSource();
    const SearchCriteriaDefaults::Ref& searchCriteriaDefaults();
    bool hasSearchPanelViewController() const { return _searchPanelViewController != nullptr; }

    // Asks the server for its rules on unbounded searches (the search criteria operation).
    void setupSearchWorkflowController();
    const std::shared_ptr<OrvixSearchPanelViewController>& getSearchPanelViewController();
    std::shared_ptr<OrvixModalitySelectionViewController> getModalitySelectionViewController();
    std::shared_ptr<OrvixRepositorySelectionViewController> getRepositorySelectionViewController();
    void showSearch();
    void showModalitySelectionPanel();
    void showRepositorySelectionPanel();

    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;

private:
    OrvixSearchWorkflowController() = default;

    std::shared_ptr<OrvixSearchPanelViewController> _searchPanelViewController;
    OrvixModalityListDataSource::Ref _modalityListDataSource;
    OrvixRepositoryListDataSource::Ref _repositoryListDataSource;
    SearchCriteriaDefaults::Ref _searchCriteriaDefaults;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _delegate;
    StudyBrowserConfiguration::Ref _studyBrowserConfiguration;
};

}  // namespace orvix
