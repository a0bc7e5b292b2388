#pragma once
// The search panel ("Search Input"): patient name, patient ID and accession number, one modality (segments "Any"
// and the enabled codes, rebuilt with "Any" selected at every appearance and when a new list arrives), a date span ("Date within last") or an
// explicit range ("Date between", the date-range screen as a child), the configurable fields the server enables
// (a child screen), and the summary of the archives searched ("All" or "2 of 5"). The fields are stacked in a
// vertical scroll view; Clear is in the bottom toolbar.
//
// Search builds a SearchParameters from the fields and validates it, first match wins: an unbounded search the
// server forbids ("not permitted" alert, nothing sent), an unbounded one it allows with a warning (confirmation:
// "OK" searches, "Cancel" does not), an invalid birth date (alert, nothing sent); otherwise, and after "OK", it
// sends WorkflowActionLoadSearchResults with the parameters to the delegate and drops them. The modality and archive
// buttons send WorkflowActionShowModalitySelection and WorkflowActionShowRepositorySelection. A delegate that takes no
// actions makes Search do nothing and the two buttons only dismiss the panel. Return in a text field is Search.
// Criteria are never logged.
//
// The workflow controller makes the panel once per session and keeps it, so typed values survive between
// searches. The collaborators are held weakly (the workflow controller owns them). Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Search/OrvixModalityListDataSource.h"
#include "Orvix/Search/OrvixRepositoryListDataSource.h"
#include "Orvix/Search/OrvixSearchDateRangeViewController.h"
#include "Orvix/Search/SearchFieldsCollectionViewController.h"
#include "Orvix/Search/SearchParameters.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/ui/TextFieldDelegate.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
class ScrollView;
class SegmentedControl;
class TextField;
class View;
}  // namespace ui

namespace orvix {

class OrvixSearchPanelViewController : public TovPresentedModalViewController, public ui::TextFieldDelegate {
public:
    static std::shared_ptr<OrvixSearchPanelViewController> create();

    std::uint64_t dateSearchMode() const { return _dateSearchMode; }
    void setDateSearchMode(std::uint64_t mode) { _dateSearchMode = mode; }
    const std::shared_ptr<OrvixSearchDateRangeViewController>& dateRangeViewController() const { return _dateRangeViewController; }
    const SearchParameters::Ref& searchParameters() const { return _searchParameters; }
    const std::shared_ptr<SearchFieldsCollectionViewController>& searchFieldsCollectionVC() const { return _searchFieldsCollectionVC; }
    std::shared_ptr<OrvixModalityListDataSource> modalityListDataSource() const { return _modalityListDataSource.lock(); }
    void setModalityListDataSource(std::weak_ptr<OrvixModalityListDataSource> s) { _modalityListDataSource = std::move(s); }
    std::shared_ptr<OrvixRepositoryListDataSource> repositoryListDataSource() const { return _repositoryListDataSource.lock(); }
    void setRepositoryListDataSource(std::weak_ptr<OrvixRepositoryListDataSource> s) { _repositoryListDataSource = std::move(s); }
    SearchCriteriaDefaults::Ref searchCriteriaDefaults() const { return _searchCriteriaDefaults.lock(); }
    void setSearchCriteriaDefaults(std::weak_ptr<SearchCriteriaDefaults> d) { _searchCriteriaDefaults = std::move(d); }
    StudyBrowserConfiguration::Ref studyBrowserConfiguration() const { return _studyBrowserConfiguration.lock(); }
    void setStudyBrowserConfiguration(std::weak_ptr<StudyBrowserConfiguration> c) { _studyBrowserConfiguration = std::move(c); }

    // Outlets (after the view loads).
    std::shared_ptr<ui::ScrollView> scrollView() const { return _scrollView.lock(); }
    std::shared_ptr<ui::Label> patientNameLabel() const { return _patientNameLabel.lock(); }
    std::shared_ptr<ui::Label> patientIDLabel() const { return _patientIDLabel.lock(); }
    std::shared_ptr<ui::Label> modalityLabel() const { return _modalityLabel.lock(); }
    std::shared_ptr<ui::Label> accessionNumberLabel() const { return _accessionNumberLabel.lock(); }
    std::shared_ptr<ui::Label> dateLabel() const { return _dateLabel.lock(); }
    std::shared_ptr<ui::Label> archivesLabel() const { return _archivesLabel.lock(); }
    std::shared_ptr<ui::Label> archiveSelectionInfo() const { return _archiveSelectionInfo.lock(); }
    std::shared_ptr<ui::TextField> patientNameTextfield() const { return _patientNameTextfield.lock(); }
    std::shared_ptr<ui::TextField> patientIDTextfield() const { return _patientIDTextfield.lock(); }
    std::shared_ptr<ui::TextField> accessionNumberTextfield() const { return _accessionNumberTextfield.lock(); }
    std::shared_ptr<ui::View> configurableFieldsView() const { return _configurableFieldsView.lock(); }
    std::shared_ptr<ui::SegmentedControl> modalitySelectionSegmentedControl() const { return _modalitySelectionSegmentedControl.lock(); }
    std::shared_ptr<ui::View> dateSelectionView() const { return _dateSelectionView.lock(); }
    std::shared_ptr<ui::SegmentedControl> dateRangeSelectionSegmentedControl() const { return _dateRangeSelectionSegmentedControl.lock(); }
    std::shared_ptr<ui::Button> modalityConfigurationButton() const { return _modalityConfigurationButton.lock(); }
    std::shared_ptr<ui::Button> dateConfigurationButton() const { return _dateConfigurationButton.lock(); }
    std::shared_ptr<ui::Button> archivesConfigurationButton() const { return _archivesConfigurationButton.lock(); }
    std::shared_ptr<ui::BarButtonItem> clearButton() const { return _clearButton; }
    std::shared_ptr<ui::LayoutConstraint> configurableFieldsViewHeightConstraint() const {
        return _configurableFieldsViewHeightConstraint.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> dateViewHeightConstraint() const { return _dateViewHeightConstraint.lock(); }

    // Actions.
    void searchButtonPushed(std::shared_ptr<base::Object> sender);
    void dismissSearchPanelVC(std::shared_ptr<base::Object> sender);
    void clearSearchPanel(std::shared_ptr<base::Object> sender);
    void modalityButtonTouched(std::shared_ptr<base::Object> sender);
    void dateButtonTouched(std::shared_ptr<base::Object> sender);
    void archivesButtonTouched(std::shared_ptr<base::Object> sender);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void updateModalitySegmentedControl();
    void observeModalityList();
    void updateArchiveSelectionInfo();
    void setupConfigurableSearchFields();
    void switchToDateRangeSelection();
    void switchToDateSegmentedControl();
    void setDateSelectionForSearchParameters(SearchParameters& parameters);
    void validateSearchParameters();
    void submitSearchParameters();
    void dismissKeyboardForTextfields();
    void lockScrollViewHorizontalScroll();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void updateViewConstraints() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixSearchPanelViewController() = default;
    void layoutPanelContent();
    void detachConfigurableSearchFields();
    void showAlert(const std::string& title, const std::string& message, bool confirm);

    std::uint64_t _dateSearchMode = 0;
    std::shared_ptr<OrvixSearchDateRangeViewController> _dateRangeViewController;
    SearchParameters::Ref _searchParameters;
    std::shared_ptr<SearchFieldsCollectionViewController> _searchFieldsCollectionVC;
    std::weak_ptr<OrvixModalityListDataSource> _modalityListDataSource;
    std::weak_ptr<ModalityList> _observedModalityList;
    std::weak_ptr<OrvixRepositoryListDataSource> _repositoryListDataSource;
    std::weak_ptr<SearchCriteriaDefaults> _searchCriteriaDefaults;
    std::weak_ptr<StudyBrowserConfiguration> _studyBrowserConfiguration;

    std::weak_ptr<ui::ScrollView> _scrollView;
    std::weak_ptr<ui::Label> _patientNameLabel, _patientIDLabel, _modalityLabel, _accessionNumberLabel, _dateLabel,
        _archivesLabel, _archiveSelectionInfo;
    std::weak_ptr<ui::TextField> _patientNameTextfield, _patientIDTextfield, _accessionNumberTextfield;
    std::weak_ptr<ui::View> _configurableFieldsView;
    std::weak_ptr<ui::SegmentedControl> _modalitySelectionSegmentedControl;
    std::weak_ptr<ui::View> _dateSelectionView;
    std::weak_ptr<ui::SegmentedControl> _dateRangeSelectionSegmentedControl;
    std::weak_ptr<ui::Button> _modalityConfigurationButton, _dateConfigurationButton, _archivesConfigurationButton;
    std::shared_ptr<ui::BarButtonItem> _clearButton;
    std::weak_ptr<ui::LayoutConstraint> _configurableFieldsViewHeightConstraint;
    std::weak_ptr<ui::LayoutConstraint> _dateViewHeightConstraint;
};

}  // namespace orvix
