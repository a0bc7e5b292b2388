#pragma once
// The configurable search fields the server switches on (study description, referring physician, birth date), one
// per row in the configuration's order, inside the search panel. Entries of the configuration other than the
// three raw values are skipped (and logged). The controller keeps each field's text by raw value, so reading the
// values and clearing them never depend on which cells are loaded; the cells report every change.
//
// The birth date's button opens the date picker as a popover of 320 x 260 points that stays a popover on a phone,
// set to now; Return in a field searches as the panel's Search does. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Search/OrvixSearchDatePickerViewController.h"
#include "Orvix/Search/OrvixSearchFieldCells.h"
#include "Orvix/Search/SearchUICollectionView.h"
#include "platform/base/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"

namespace orvix {

class SearchFieldsCollectionViewController : public ui::ViewController,
                                             public ui::CollectionViewDataSource,
                                             public ui::CollectionViewDelegateFlowLayout,
                                             public ui::PopoverPresentationControllerDelegate,
                                             public ConfigurableSearchActionDelegate {
public:
    // initWithStudyBrowserConfiguration:
    static std::shared_ptr<SearchFieldsCollectionViewController> create(const StudyBrowserConfiguration::Ref& configuration);

    const std::vector<std::string>& searchFields() const { return _searchFields; }
    const std::shared_ptr<OrvixSearchDatePickerViewController>& datePicker() const { return _datePicker; }
    // The view, once loaded.
    std::shared_ptr<SearchUICollectionView> collectionView() const;

    double collectionViewHeight() const;
    // Raw value to text, for every row in order.
    base::Dictionary getSearchParameters();
    void clearSearchFields();
    void showDatePickerForDateButton(const std::shared_ptr<ui::Button>& button,
                                     const std::shared_ptr<OrvixSearchDatePickerViewControllerDelegate>& delegate);
    void performSearch() override;

    void loadView() override;
    void viewDidLoad() override;

    long collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> collectionViewSizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(ui::PopoverPresentationController& controller,
                                                                                 const ui::TraitCollection& traits) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    SearchFieldsCollectionViewController() = default;

    std::vector<std::string> _searchFields;
    std::vector<SearchFieldType> _types;
    std::map<std::string, std::string> _texts;
    std::shared_ptr<OrvixSearchDatePickerViewController> _datePicker;
};

}  // namespace orvix
