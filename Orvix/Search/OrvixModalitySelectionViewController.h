#pragma once
// The modality options: a table in editing mode (reorder handles, single selection while editing) whose tap
// toggles an option (a sixth enabled one is refused: the header flashes red), "Done" saving the list and showing
// the search panel again (WorkflowActionShowSearch), and "Reset" asking the server for its list again. A reload
// observes the list's "modalities" until the new list arrives (then the table reloads); a press while one is pending
// does nothing. The observation ends exactly once: on the arrival, on a memory warning or when the screen goes.
//
// Title "Modality Options"; 375 x 500 points on a tablet. The data source is held weakly (the workflow controller
// owns it). Main thread only.
#include <memory>

#include "Orvix/Search/OrvixModalityListDataSource.h"
#include "Orvix/Search/OrvixSearchChoiceScreen.h"

namespace orvix {

class OrvixModalitySelectionViewController : public OrvixSearchChoiceScreen {
public:
    static std::shared_ptr<OrvixModalitySelectionViewController> create();
    ~OrvixModalitySelectionViewController() override;

    bool modalityKVOIsActive() const { return _modalityKVOIsActive; }
    std::shared_ptr<OrvixModalityListDataSource> modalityListDataSource() const { return _modalityListDataSource.lock(); }
    void setModalityListDataSource(std::weak_ptr<OrvixModalityListDataSource> source) {
        _modalityListDataSource = std::move(source);
    }
    std::shared_ptr<ui::TableView> tableView() const { return choiceTable(); }
    std::shared_ptr<ui::BarButtonItem> resetButton() const { return _resetButton; }

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    void doneButtonPressed(std::shared_ptr<base::Object> sender) override;
    void resetButtonPressed(std::shared_ptr<base::Object> sender);
    void observeValueForKeyPath(const std::string& keyPath);

    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& from,
                                                                    const ui::IndexPath& proposed) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixModalitySelectionViewController() = default;
    void stopObservingModalities();

    bool _modalityKVOIsActive = false;
    std::weak_ptr<OrvixModalityListDataSource> _modalityListDataSource;
    std::shared_ptr<ui::BarButtonItem> _resetButton;
    std::weak_ptr<ModalityList> _observedList;
};

}  // namespace orvix
